#pragma once

// Visible text of static HTML. Each function implements a fixed pattern
// with Unicode semantics (case-insensitive letters by simple case folding,
// Unicode word boundaries and White_Space) as a linear-time scanner.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vs {

enum class Element { kH1, kP };

// Where a cleaning pass put a space: at `out` in the pass's result, for the
// match [begin, end) of the pass's input.
struct Removal {
  std::size_t out = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The removals of each cleaning pass: script, style, template, comments.
using CleaningRecord = std::array<std::vector<Removal>, 4>;

// Removes script, style and template elements (in that order) and then
// comments, each match replaced by one space. `page` is valid UTF-8. With
// `record`, also lists every removal, so that places in the result can be
// traced back to the page.
std::string clean_document(std::string_view page, CleaningRecord* record = nullptr);

// The contents of every `h1` or `p` element of a cleaned page, in document
// order; views into `cleaned`.
std::vector<std::string_view> find_elements(std::string_view cleaned, Element element);

// Tags replaced by spaces, character references decoded, White_Space runs
// collapsed to single spaces, no leading or trailing space.
std::string visible_text(std::string_view fragment);

// Runs of non-White_Space characters holding an Alphabetic or Numeric one.
std::uint64_t count_words(std::string_view text);

}  // namespace vs
