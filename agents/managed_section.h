#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace vs {

inline constexpr std::string_view kStartMarker = "<!-- Velmora Settings: start -->";
inline constexpr std::string_view kEndMarker = "<!-- Velmora Settings: end -->";

// The managed section for a project's effective settings, from the start
// marker through the end marker, or "No settings to put in AGENTS.md".
Result<std::string> render_managed_section(const JsonValue& effective);

}  // namespace vs
