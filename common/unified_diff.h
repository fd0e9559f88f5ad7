#pragma once

#include <string>
#include <string_view>

namespace vs {

// A unified diff from `before` to `after`, two versions of one file's whole
// text: "--- <from_label>", "+++ <to_label>", then hunks with three lines of
// unchanged context, each headed "@@ -<start>,<count> +<start>,<count> @@"
// (",1" left out; a count of 0 starts at the line before), and lines marked
// " ", "-" or "+". A line without a final line feed is followed by
// "\ No newline at end of file". Lines are compared as bytes; a carriage
// return stays part of its line. The empty text when the two are equal.
// The changed stretch (between the lines both texts begin and end with) is
// matched line by line, by a longest common subsequence, when it holds at
// most four million pairs of lines, and shown as removed and then added
// otherwise. Pure.
std::string unified_diff(std::string_view from_label, std::string_view to_label,
                         std::string_view before, std::string_view after);

}  // namespace vs
