#include "copycheck/source_positions.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/unicode.h"
#include "copycheck/copy_check.h"
#include "copycheck/text_extraction.h"
#include "tests/support/escaped.h"
#include "tests/support/page_generator.h"

namespace vs {
namespace {

using test_support::escaped;

std::string shown(const SourceRange& r) {
  const auto at = [](const SourcePosition& p) {
    return std::to_string(p.line) + ":" + std::to_string(p.column);
  };
  return at(r.start) + " " + at(r.last) + " " + at(r.end);
}

// Where the check would report an element or a term; "none" when it finds none.
std::string element_at(std::string_view page, Element element, std::uint64_t ordinal) {
  const PageLocator locator(page);
  const std::optional<Span> span = locator.element(element, ordinal);
  return span ? shown(locator.range_of(*span)) : "none";
}

std::string term_at(std::string_view page, std::string_view term) {
  PageLocator locator(page);
  const std::string lowered = unicode::to_lower(term);
  const std::optional<std::size_t> at = find_blocked_term(locator.lowered_text(), lowered);
  if (!at) return "none";
  return shown(locator.range_of(locator.page_span(*at, *at + lowered.size())));
}

// Each expectation is "start last end": the element's "<", the ">" that ends
// its opening tag and the place after it; a term's first character, its last
// and the place after it.
TEST(PageLocator, FindsElementsByTheirOpeningTagInThePagesOwnBytes) {
  struct Case {
    std::string page;
    Element element;
    std::uint64_t ordinal;
    std::string expected;
  } cases[] = {
      {"a\nb\n<h1>x</h1>", Element::kH1, 1, "3:1 3:4 3:5"},
      {"a\r\nb\r\n<h1>x</h1>", Element::kH1, 1, "3:1 3:4 3:5"},
      {"a\rb\r<h1>x</h1>", Element::kH1, 1, "3:1 3:4 3:5"},
      {"\r\r\n\n<p>x</p>", Element::kP, 1, "4:1 4:3 4:4"},
      {"\t\t<p>x</p>", Element::kP, 1, "1:3 1:5 1:6"},
      {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80 <h1>x</h1>", Element::kH1, 1, "1:5 1:8 1:9"},
      {"<H1 class=x>Big</H1 >", Element::kH1, 1, "1:1 1:12 1:13"},
      {"<h1 title='\xC3\xA9\n'>x</h1>", Element::kH1, 1, "1:1 2:2 2:3"},
      {"<script>var a='<h1>no</h1>';</script>\n  <h1>yes</h1>", Element::kH1, 1, "2:3 2:6 2:7"},
      {"<!-- <p>no</p> --><!----><p>one</p>\n<P\n>two</P>", Element::kP, 2, "2:1 3:1 3:2"},
      {"<p>one<p>two</p><p>three</p>", Element::kP, 2, "1:17 1:19 1:20"},
      {"<p>one</p>", Element::kP, 2, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(element_at(c.page, c.element, c.ordinal), c.expected) << escaped(c.page);
  }
}

TEST(PageLocator, FindsTheFirstOccurrenceOfATermThatCounts) {
  struct Case {
    std::string page;
    std::string term;
    std::string expected;
  } cases[] = {
      {"<p>Fish &amp; synergy</p>", "synergy", "1:15 1:21 1:22"},
      {"<p>Fish &amp; chips</p>", "& chips", "1:9 1:19 1:20"},
      {"<p>&#83;ynergy and &#x53;YNERGY</p>", "synergy", "1:4 1:14 1:15"},
      {"<p>new \n\t  world</p>", "new world", "1:4 2:8 2:9"},
      {"<p>new<br>world</p>", "new world", "1:4 1:15 1:16"},
      {"<p>new<!-- x -->world</p>", "new world", "1:4 1:21 1:22"},
      {"<p>synergys synergy</p>", "synergy", "1:13 1:19 1:20"},
      {"<p>\xC4\xB0\xC4\xB0 synergy</p>", "synergy", "1:7 1:13 1:14"},
      {"<p>Stra\xC3\x9F" "e</p>", "stra\xC3\x9F" "e", "1:4 1:9 1:10"},
      {"<script>synergy</script>\r\n<p>x</p>\rSYNERGY", "synergy", "3:1 3:7 3:8"},
      {"<p>-&nbsp;synergy&nbsp;</p>", " synergy", "1:5 1:17 1:18"},
      {"<p>&nbsp;synergy</p>", " synergy", "none"},
      {"<p>-<br>world</p>", " world", "1:5 1:13 1:14"},
      {"<p>synergy</p>", "synergy", "1:4 1:10 1:11"},
      {"<p>synergyx</p>", "synergy", "none"},
      {"<p>x</p>", "", "none"},
      {"", "", "1:1 1:1 1:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term_at(c.page, c.term), c.expected) << escaped(c.page) << " / " << c.term;
  }
}

bool starts_with_tag_name(std::string_view text, std::string_view name) {
  if (text.size() < name.size() + 1 || text[0] != '<') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = text[1 + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != name[i]) return false;
  }
  return true;
}

std::string lowered_visible(std::string_view page) {
  return unicode::to_lower(visible_text(clean_document(page)));
}

// Generated tricky pages: the locator sees the same text as the check, every
// element it reports opens with its name's tag in the page, and the visible
// text of the page from a reported term position starts with the term (and
// the reported stretch of the page reads as the term itself).
TEST(PageLocator, GeneratedPagesMapBackToTheirSource) {
  std::mt19937 random(20261216);
  for (int n = 0; n < 3000; ++n) {
    const std::string page = test_support::generated_page(random);
    PageLocator locator(page);
    const std::string& lowered = locator.lowered_text();
    ASSERT_EQ(lowered, lowered_visible(page)) << escaped(page);
    const std::size_t cleaned_size = clean_document(page).size();
    for (const Element element : {Element::kH1, Element::kP}) {
      const std::string_view name = element == Element::kH1 ? "h1" : "p";
      const std::size_t count = find_elements(clean_document(page), element).size();
      std::size_t previous_end = 0;
      for (std::uint64_t ordinal = 1; ordinal <= count; ++ordinal) {
        const std::optional<Span> span = locator.element(element, ordinal);
        ASSERT_TRUE(span) << escaped(page);
        EXPECT_TRUE(starts_with_tag_name(std::string_view(page).substr(span->begin), name))
            << escaped(page) << " " << ordinal;
        EXPECT_EQ(page[span->end - 1], '>') << escaped(page) << " " << ordinal;
        EXPECT_GE(span->begin, previous_end) << escaped(page) << " " << ordinal;
        previous_end = span->end;
      }
      EXPECT_FALSE(locator.element(element, count + 1)) << escaped(page);
    }
    // Terms: each word of the visible text, and each pair of neighbours.
    std::vector<std::string> words;
    for (std::size_t at = 0; at < lowered.size();) {
      std::size_t end = lowered.find(' ', at);
      if (end == std::string::npos) end = lowered.size();
      words.push_back(lowered.substr(at, end - at));
      at = end + 1;
    }
    const std::size_t single = words.size();
    for (std::size_t i = 0; i + 1 < single; ++i) words.push_back(words[i] + " " + words[i + 1]);
    for (const std::string& term : words) {
      const std::optional<std::size_t> at = find_blocked_term(lowered, term);
      if (!at) continue;
      const Span span = locator.page_span(*at, *at + term.size());
      // Derived only as far as the term needs, the text maps it the same way.
      const Span partial =
          locator.term_spans({TermSite{0, term.size(), Span{0, cleaned_size}, *at, {}}})[0];
      EXPECT_EQ(partial.begin, span.begin) << escaped(page) << " / " << escaped(term);
      EXPECT_EQ(partial.end, span.end) << escaped(page) << " / " << escaped(term);
      const std::string from_there = lowered_visible(std::string_view(page).substr(span.begin));
      EXPECT_EQ(from_there.substr(0, term.size()), term) << escaped(page) << " / " << escaped(term);
      const std::string stretch = std::string(page.substr(span.begin, span.end - span.begin));
      EXPECT_EQ(lowered_visible(stretch), term) << escaped(page) << " / " << escaped(term);
    }
  }
}

// Long pages, where a term site needs only the start of the visible text,
// or only a part of it taken up at a mark before the term: the part derived
// maps the term as the whole text does, also where lower-casing shortens the
// text before it (U+212A KELVIN SIGN, 3 bytes, becomes "k") or lengthens it
// (U+0130 becomes 3 bytes), which moves every later mark.
TEST(PageLocator, TermSitesMapAsTheWholeTextDoes) {
  std::string kelvins;
  std::string dotted;
  for (int i = 0; i < 400; ++i) kelvins += "\xE2\x84\xAA ";
  for (int i = 0; i < 400; ++i) dotted += "\xC4\xB0 ";
  std::string tail;
  for (int i = 0; i < 3000; ++i) tail += "<i>x</i> ";
  std::mt19937 random(17);
  std::string generated;
  while (generated.size() < 3000) generated += test_support::generated_page(random);
  const std::string pages[] = {
      "<p>" + kelvins + "synergy</p>" + tail,
      "<p>" + dotted + "synergy &amp; more</p>" + tail,
      "<!-- x --><p>a  b</p>" + tail + "<p>synergy</p>",
      generated,
  };
  for (const std::string& page : pages) {
    PageLocator locator(page);
    const std::string& lowered = locator.lowered_text();
    const std::string cleaned = clean_document(page);
    std::vector<VisibleMark> marks;
    const std::string visible = visible_text(cleaned, marks, 100);
    ASSERT_EQ(visible_text(cleaned), visible);
    ASSERT_GT(marks.size(), 2u) << escaped(page.substr(0, 80));
    // A mark's place in the lowered text: the lowered length of the text before it.
    for (VisibleMark& mark : marks) {
      mark.out = unicode::to_lower(std::string_view(visible).substr(0, mark.out)).size();
    }
    for (std::size_t at = 0; at < lowered.size(); at += 1 + at / 7) {
      if ((static_cast<unsigned char>(lowered[at]) & 0xC0) == 0x80) continue;
      VisibleMark mark;
      for (const VisibleMark& m : marks) {
        if (m.out <= at) mark = m;
      }
      for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        if (at + length > lowered.size()) continue;
        const Span whole = locator.page_span(at, at + length);
        const Span partial =
            locator.term_spans({TermSite{0, length, Span{0, cleaned.size()}, at, {}}})[0];
        ASSERT_EQ(shown(locator.range_of(partial)), shown(locator.range_of(whole)))
            << escaped(page.substr(0, 80)) << " at " << at << " length " << length;
        if (length == 0) continue;
        const Span taken_up =
            locator.term_spans({TermSite{0, length, Span{0, cleaned.size()}, at, mark}})[0];
        ASSERT_EQ(shown(locator.range_of(taken_up)), shown(locator.range_of(whole)))
            << escaped(page.substr(0, 80)) << " at " << at << " length " << length
            << " from mark " << mark.in << "/" << mark.out;
      }
    }
  }
}

// Lines and columns over block boundaries: a long line of multi-byte
// characters and many short lines, checked against a count made here.
TEST(PageLocator, LinesAndColumnsHoldAcrossLongPages) {
  std::string page;
  for (int i = 0; i < 3000; ++i) page += "\xC3\xA9\xE6\x97\xA5";  // 2 characters, 5 bytes
  page += "<p>x</p>";
  for (int i = 0; i < 5000; ++i) page += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
  page += "\t<h1>y</h1>";
  const PageLocator locator(page);
  EXPECT_EQ(shown(locator.range_of(*locator.element(Element::kP, 1))), "1:6001 1:6003 1:6004");
  EXPECT_EQ(shown(locator.range_of(*locator.element(Element::kH1, 1))), "5001:2 5001:5 5001:6");
}


// Every position of pages made of LF, CR, CR LF, ASCII and multi-byte
// characters (line ends across every place of a sixteen-byte chunk, a CR
// as the last byte), asked for together in a shuffled order with empty
// spans among them, against a count made here a byte at a time.
TEST(PageLocator, RangesOfManySpansMatchACountByteByByte) {
  std::mt19937 random(7);
  const std::string pieces[] = {"a", "b", "\n", "\r", "\r\n", "\xC3\xA9", "\xE6\x97\xA5", " "};
  for (int round = 0; round < 200; ++round) {
    std::string page;
    const std::size_t count = random() % 400;
    for (std::size_t i = 0; i < count; ++i) page += pieces[random() % std::size(pieces)];
    if (round % 4 == 0) page += "\r";
    // The position of each character's first byte and of the page's end.
    std::vector<std::size_t> starts;
    std::vector<SourcePosition> positions;
    SourcePosition at;
    for (std::size_t i = 0; i <= page.size();) {
      starts.push_back(i);
      positions.push_back(at);
      if (i == page.size()) break;
      std::size_t next = i;
      unicode::decode_next(page, next);
      const bool line_end =
          page[i] == '\n' || (page[i] == '\r' && (next == page.size() || page[next] != '\n'));
      at = line_end ? SourcePosition{at.line + 1, 1} : SourcePosition{at.line, at.column + 1};
      i = next;
    }
    std::vector<Span> spans;
    std::vector<std::string> expected;
    for (int n = 0; n < 60; ++n) {
      std::size_t a = random() % starts.size();
      std::size_t b = random() % starts.size();
      if (n % 5 == 0) b = a;
      if (a > b) std::swap(a, b);
      spans.push_back(Span{starts[a], starts[b]});
      const SourcePosition last = positions[b > a ? b - 1 : a];
      expected.push_back(shown(SourceRange{positions[a], last, positions[b]}));
    }
    const PageLocator locator(page, page, CleaningRecord{});
    const std::vector<SourceRange> ranges = locator.ranges_of(spans);
    ASSERT_EQ(ranges.size(), spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      ASSERT_EQ(shown(ranges[i]), expected[i])
          << escaped(page) << " [" << spans[i].begin << ", " << spans[i].end << ")";
      ASSERT_EQ(shown(locator.range_of(spans[i])), expected[i]);
    }
  }
}

}  // namespace
}  // namespace vs
