/*
 * Pins the exact byte offsets and decoded values that the element, comment, tag and character
 * reference scanners return for small hand-counted strings. Spans are half-open, so an end is the
 * offset just past the closing ">". The scanners take the whole text plus a starting offset, and
 * results stay relative to the whole text.
 */
#include "copycheck/pattern_scanners.h"

#include <optional>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace vs {
namespace {

TEST(PatternScanners, ElementMatchMarksTagsAndContent) {
  const std::string_view text = "x<P a>bc</p >y<p>z</p>";
  const std::optional<ElementMatch> first = find_element(text, "p", 0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->begin, 1u);
  EXPECT_EQ(first->content_begin, 6u);
  EXPECT_EQ(first->content_end, 8u);
  EXPECT_EQ(first->end, 13u);
  // A search resumes at `from`: a match starting before it is not found.
  const std::optional<ElementMatch> second = find_element(text, "p", 2);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->begin, 14u);
  EXPECT_EQ(second->end, 22u);
  // Offset 15 is inside the second "<p>", which opens at 14, so no opening tag is left to find.
  EXPECT_FALSE(find_element(text, "p", 15).has_value());
}

TEST(PatternScanners, CommentAndTagSpans) {
  struct Case {
    std::string_view text;
    std::optional<Span> (*find)(std::string_view, std::size_t);
    std::size_t from;
    std::optional<std::pair<std::size_t, std::size_t>> span;
  };
  using Pair = std::pair<std::size_t, std::size_t>;
  // The "-->" must come after the full "<!--": in "a<!-->x-->" the dashes at 3 and 4 cannot do
  // both jobs, so the comment runs to 10. A tag runs from the first "<" to the next ">", even
  // across another "<".
  const Case cases[] = {
      {"a<!-->x-->", find_comment, 0, Pair{1, 10}},
      {"<!-- a --><!-- b -->", find_comment, 1, Pair{10, 20}},
      {"<!-- a -- >", find_comment, 0, std::nullopt},
      {"a<b<c>d>", find_tag, 0, Pair{1, 6}},
      {"a<b<c>d>", find_tag, 2, Pair{3, 6}},
      {"a<b", find_tag, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Span> found = c.find(c.text, c.from);
    ASSERT_EQ(found.has_value(), c.span.has_value()) << c.text << " from " << c.from;
    // The assertion above has shown both sides agree, so an empty result means there is no span to
    // compare.
    if (!found) continue;
    EXPECT_EQ(Pair(found->begin, found->end), *c.span) << c.text << " from " << c.from;
  }
}

TEST(PatternScanners, CharacterReferenceLengthAndValue) {
  struct Case {
    std::string_view text;
    std::size_t length;
    std::optional<char32_t> decoded;
  };
  // Length counts bytes, and 0 means no reference at all. A nonzero length without a value is a
  // well-formed reference that has no decoding here, such as a surrogate, or 4294967296, which is
  // one more than 32 bits hold.
  const Case cases[] = {
      {"&#X4a;", 6, U'J'},
      {"&#0065;x", 7, U'A'},
      {"&#0;", 4, U'\0'},
      {"&NbSp;", 6, U' '},
      {"&copy;", 6, std::nullopt},
      {"&nb\u017Fp;", 7, std::nullopt},   // U+017F is in (?i)[a-z]; the name is unknown
      {"&\u212A;", 5, std::nullopt},      // so is U+212A
      {"&#xD800;", 8, std::nullopt},
      {"&#4294967296;", 13, std::nullopt},
      {"&amp", 0, std::nullopt},
      {"&#x;", 0, std::nullopt},
      {"&#x1g;", 0, std::nullopt},
      {"&", 0, std::nullopt},
      {"&\u00E9;", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const CharacterReference ref = match_character_reference(c.text, 0);
    EXPECT_EQ(ref.length, c.length) << c.text;
    EXPECT_EQ(ref.decoded, c.decoded) << c.text;
  }
}

}  // namespace
}  // namespace vs
