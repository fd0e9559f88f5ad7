#pragma once

#include <string_view>

namespace vs {

// The program's name and version as tools and logs that read its output show them.
inline constexpr std::string_view kProgramName = "velmora-settings";
inline constexpr std::string_view kProgramVersion = "0.1.0";

}  // namespace vs
