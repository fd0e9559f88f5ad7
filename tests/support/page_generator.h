#pragma once

// Generated HTML pages for property tests of the extraction scanners: random
// sequences of fragments chosen for the cases that break hand-written
// matchers (letter case beyond ASCII, word characters and marks next to tag
// names, nested and unclosed elements, comments around scripts, ">" in
// attribute values, every kind of character reference, White_Space and
// characters outside the Basic Multilingual Plane). Every White_Space
// character appears in running text, before a tag's ">" and at both edges
// of an element, beside near misses that share its first bytes, so that
// each branch of the byte-at-a-time and eight-bytes-at-a-time scanners is
// taken: U+0084, U+0086, U+00A1 (C2), U+1681, U+180E (E1), U+200B,
// U+205E, U+2060 (E2 80, E2 81), U+20AC, U+2190 (E2), U+3001, U+3041 (E3)
// and U+FEFF.

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace vs::test_support {

// Running text with every White_Space character (U+0085 written as bytes)
// and with near misses that share its first byte or first two bytes, alone
// and between words long enough for whole eight-byte words on either side.
constexpr std::string_view kSpaceFragments[] = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\u1680", "\u2000", "\u2001",
    "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
    "\xC2\x84", "\xC2\x86", "\xC2\xA1", "\u1681", "\u180E", "\u200B", "\u205E", "\u2060",
    "\u20AC", "\u2190", "\u3001", "\u3041", "\uFEFF",
    "sentence\u205Fcontinued", "running\u2029paragraph", "narrow\u202Fspace", "quad\u2000rule",
    "nel\xC2\x85line", "ogham\u1680mark", "ideo\u3000graphic", "joined\u2060words",
    "mongolian\u180Evowel", "zero\uFEFFwidth", "ogham\u1681letter", "u205e\u205Edots",
    "hair\u200Aspace  twice", "line\u2028sep\xC2\xA0nbsp",
};

// Pieces that generated pages are made of, besides kSpaceFragments.
constexpr std::string_view kFragments[] = {
    // Opening tags, the name in every case, with word and non-word characters after it.
    "<script>", "<SCRIPT type=module>", "<\u017Fcript>", "<ScRiPt\n>", "<script-x>", "<scripts>",
    "<script_x>", "<script\u00E9>", "<script\u0301>", "<script\u200D>", "<script/>", "<script",
    "<style>", "<STYLE media='a>b'>", "<\u017FTYLE>", "<styles>", "<template>", "<TEMPLATE id=t>",
    "<Templat\u00E9>", "<h1>", "<H1 CLASS=title>", "<h10>", "<h1\u0663>", "<header>", "<h1",
    "<p>", "<P>", "<p class='a>b'>", "<p\n>", "<pre>", "<param>", "<p-x>", "<p\u00E9>",
    "<p\u0301>", "<p\u200C>", "<p_>", "<p", "<\u212A>",
    // Closing tags, White_Space and other characters before ">".
    "</script>", "</SCRIPT >", "</\u017Fcript>", "</script\u3000>", "</script\u200B>", "</script",
    "</style>", "</STYLE\n>", "</template>", "</TEMPLATE\t>", "</h1>", "</H1 >", "</h10>",
    "</p>", "</P>", "</p\u2003>", "</p \u3000>", "</p\xC2\x85>", "</p x>", "</ p>", "</p", "</",
    // Comment pieces.
    "<!--", "-->", "<!-->", "<!---->", "<!--->", "--", "<!", "->",
    // Character references of every kind.
    "&amp;", "&AMP;", "&Amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&nbsp;", "&NBSP;", "&nbsp",
    "&copy;", "&mdash;", "&#65;", "&#x41;", "&#X4a;", "&#00065;", "&#x000041;", "&#xD800;",
    "&#xdfff;", "&#1114112;", "&#x110000;", "&#4294967296;", "&#4294967295;", "&#x100000000;",
    "&#0;", "&#x10FFFF;", "&#160;", "&#8203;", "&#x3000;", "&#10;", "&#x85;", "&nb\u017Fp;",
    "&\u212A;", "&#x;", "&#;", "&;", "&", "&#", "&#x", "&amp;lt;", "&#38;", "&lt;p&gt;",
    // Text: words, numbers, White_Space and near misses, marks, BOM, astral characters.
    "a", "Hello", "word ", "x86-64", "2024", " ", "  ", "\n", "\t", "\r\n", "\xC2\xA0", "\u3000",
    "\u2003", "\u1680", "\u2028", "\u200B", "\u00E9", "\u0301", "\u65E5\u672C", "\u2014", "...",
    ">", "<", "'", "\"", "=", "/", "_", "\u017F", "\u212A", "\uFEFF", "\u0661", "\u216B", "\u00BD",
    "\U0001F600", "\U0001D7D8", "\U00010400",
    // White_Space at the edges of elements and before a tag's ">".
    "<p>\u205F", "\u205F</p>", "<p>\u2029", "\u2029</p>", "<h1>\u2000", "\u2001</h1>",
    "<p>\xC2\x85", "\xC2\x85</p>", "<p>\u1680", "\u202F</p>", "<p>\u3000", "\u2060</p>",
    "</p\u205F>", "</p\u2029>", "</p\u202F>", "</h1\u2000>", "</p\u1680>", "</p\u2060>",
    "</p\u180E>", "</script\u205F>", "</style\u2028>", "</template\u2009>", "<p\u205F>",
    "<h1\u2002>",
};

inline std::string generated_page(std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> length(0, 24);
  std::uniform_int_distribution<std::size_t> pick(
      0, std::size(kFragments) + std::size(kSpaceFragments) - 1);
  std::string page;
  for (std::size_t n = length(random); n > 0; --n) {
    const std::size_t i = pick(random);
    page += i < std::size(kFragments) ? kFragments[i] : kSpaceFragments[i - std::size(kFragments)];
  }
  return page;
}

}  // namespace vs::test_support
