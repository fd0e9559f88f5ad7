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

#include "copycheck/pattern_scanners.h"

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

// A place where the visible text of a fragment can be taken up again: a tag
// ends at byte `in`, and the visible text of fragment[in, end) is the visible
// text of the whole fragment from byte `out` on (the text before ends in the
// space that stands for a tag, or is empty, so what follows starts as a
// text of its own would).
struct VisibleMark {
  std::size_t in = 0;
  std::size_t out = 0;
};

// visible_text, also appending to `marks` a mark at the first tag's end
// after every `spacing` bytes of the fragment (in order of `in` and `out`).
std::string visible_text(std::string_view fragment, std::vector<VisibleMark>& marks,
                         std::size_t spacing);

// Runs of non-White_Space characters holding an Alphabetic or Numeric one.
std::uint64_t count_words(std::string_view text);

// The rules an element can be taken out of with the data-velmora-ignore
// attribute, as bits of a mask.
enum IgnoredRule : unsigned {
  kIgnoreH1Words = 1,         // website.maxH1Words
  kIgnoreParagraphWords = 2,  // website.maxParagraphWords
  kIgnoreBlockedTerms = 4,    // writing.blockedTerms
  kIgnoreEveryRule = 7,
};

// The rules that an opening tag (text from its "<" through its ">") takes
// out with a data-velmora-ignore attribute: 0 without the attribute, every
// rule for an empty or missing value, else the rules whose ids the value
// lists (separated by ASCII white space; unknown ids are passed over). The
// attribute name is matched without regard to ASCII case; the value may be
// double-quoted, single-quoted or bare, as in HTML. Only the first
// data-velmora-ignore attribute of a tag counts.
unsigned ignored_rules_of_tag(std::string_view tag);

// The stretches of a cleaned page that elements carrying the attribute take
// out of each rule: spans[i] for the rule of bit 1 << i, sorted, disjoint and
// not touching. An element's stretch runs from the "<" of its opening tag to
// just after the end tag that closes it: for h1 and p the first closing tag
// after the opening one (as find_elements reads them), for other elements
// the one that balances the opening tags of the same name in between. Void
// elements and elements that nothing closes take nothing out. Time is linear
// in the page; memory is at most a few entries per element name that is open
// at once.
struct IgnoredSpans {
  std::array<std::vector<Span>, 3> spans;
  bool empty() const { return spans[0].empty() && spans[1].empty() && spans[2].empty(); }
};
IgnoredSpans find_ignored_spans(std::string_view cleaned);

}  // namespace vs
