#pragma once

// A unified diff between two versions of one file, for showing a change
// that is not made.

#include <string>
#include <string_view>

namespace vs::hosts {

// "--- <label>\n+++ <label>\n" and one hunk covering every changed line
// with up to three lines of context each side; "" when the texts are equal.
// Lines keep their own line ends (a CR LF line shows its CR); a last line
// without a line end is followed by "\ No newline at end of file".
std::string unified_diff(std::string_view before, std::string_view after, std::string_view label);

}  // namespace vs::hosts
