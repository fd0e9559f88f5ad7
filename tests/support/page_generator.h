#pragma once

// Generated HTML pages for property tests of the extraction scanners: random
// sequences of fragments chosen for the cases that break hand-written
// matchers (letter case beyond ASCII, word characters and marks next to tag
// names, nested and unclosed elements, comments around scripts, ">" in
// attribute values, every kind of character reference, White_Space and
// characters outside the Basic Multilingual Plane).

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace vs::test_support {

// Pieces that generated pages are made of.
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
};

inline std::string generated_page(std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> length(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
  std::string page;
  for (std::size_t n = length(random); n > 0; --n) page += kFragments[pick(random)];
  return page;
}

}  // namespace vs::test_support
