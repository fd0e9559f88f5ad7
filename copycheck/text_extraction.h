#pragma once

// Visible text of static HTML. Each function implements a fixed pattern
// with Unicode semantics (case-insensitive letters by simple case folding,
// Unicode word boundaries and White_Space) as a linear-time scanner.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vs {

enum class Element { kH1, kP };

// Removes script, style and template elements (in that order) and then
// comments, each match replaced by one space. `page` is valid UTF-8.
std::string clean_document(std::string_view page);

// The contents of every `h1` or `p` element of a cleaned page, in document
// order; views into `cleaned`.
std::vector<std::string_view> find_elements(std::string_view cleaned, Element element);

// Tags replaced by spaces, character references decoded, White_Space runs
// collapsed to single spaces, no leading or trailing space.
std::string visible_text(std::string_view fragment);

// Runs of non-White_Space characters holding an Alphabetic or Numeric one.
std::uint64_t count_words(std::string_view text);

}  // namespace vs
