#include "copycheck/text_extraction.h"

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/escaped.h"
#include "tests/support/page_generator.h"

#include "common/unicode.h"

namespace vs {
namespace {

using test_support::escaped;

std::string escaped(const std::vector<std::string_view>& pieces) {
  std::string out = "{";
  for (const std::string_view piece : pieces) out += "\"" + escaped(piece) + "\" ";
  return out + "}";
}

TEST(CleanDocument, RemovesScriptStyleTemplateAndComments) {
  struct Case {
    std::string_view page;
    std::string_view cleaned;
  };
  const Case cases[] = {
      {"", ""},
      {"<script>x</script>a", " a"},
      {"a<SCRIPT type=module>x</ScRiPt >b", "a b"},
      {"<script>\n1\n</script\n\t>", " "},
      {"<script>1</script>mid<script>2</script>", " mid "},
      {"<style>p{}</style><template><p>t</p></template>", "  "},
      {"<TEMPLATE id=t>x</Template>", " "},
      // U+017F folds to "s", U+212A to "k"; both count as the letter.
      {"<\u017Fcript>x</script>", " "},
      {"<script>x</\u017FCRIPT>", " "},
      {"<\u017Ftyle>x</STYLE>", " "},
      // Word boundary after the name.
      {"<script-x>y</script>z", " z"},
      {"<script/>y</script>", " "},
      {"<script", "<script"},
      {"<scripts>x</scripts>", "<scripts>x</scripts>"},
      {"<script_x>y</script>", "<script_x>y</script>"},
      {"<script\u00E9>y</script>", "<script\u00E9>y</script>"},
      {"<script\u0301>y</script>", "<script\u0301>y</script>"},  // combining mark
      {"<script\u200D>y</script>", "<script\u200D>y</script>"},  // Join_Control
      {"<script\u0663>y</script>", "<script\u0663>y</script>"},  // Arabic-Indic digit
      // Closing tag: White_Space only before ">", nothing else.
      {"<script>a</script\u3000>b", " b"},
      {"<script>a</script\u200B>b", "<script>a</script\u200B>b"},
      {"<script>a</script x>b", "<script>a</script x>b"},
      {"<script>a</ script>b", "<script>a</ script>b"},
      // Unclosed and nested elements: the first closing tag ends the match.
      {"<script>var x = 1;<p>para</p>", "<script>var x = 1;<p>para</p>"},
      {"<script><script>a</script>b</script>", " b</script>"},
      {"<script a='>'>x</script>after", " after"},
      // Elements are removed before comments, one name after another.
      {"<!-- <script> -->visible</script>after", "<!--  after"},
      {"<style><script></style></script>x", "<style> x"},
      {"<!-- c -->a", " a"},
      {"<!---->", " "},
      {"<!-->x-->y", " y"},
      {"<!--->", "<!--->"},
      {"<!-- a --> b <!-- c", "  b <!-- c"},
      {"<!--<!--x-->-->", " -->"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_document(c.page), c.cleaned) << "page: " << escaped(c.page);
  }
}

TEST(FindElements, ReturnsContentsOfNonOverlappingMatches) {
  struct Case {
    std::string_view cleaned;
    Element element;
    std::vector<std::string_view> contents;
  };
  const Case cases[] = {
      {"<h1>Hello</h1>", Element::kH1, {"Hello"}},
      {"<H1 CLASS=title>Big</H1 >", Element::kH1, {"Big"}},
      {"<h1>a</h1><h1>b</h1><h1>c</h1>", Element::kH1, {"a", "b", "c"}},
      {"<h10>x</h10>", Element::kH1, {}},
      {"<header>x</header>", Element::kH1, {}},
      {"<h1>x</h10>", Element::kH1, {}},
      {"<h1 title='a>b'>Head</h1>", Element::kH1, {"b'>Head"}},
      {"<p>one<p>two</p>", Element::kP, {"one<p>two"}},
      {"<p>a</p><p>b<p>c</p>d</p>", Element::kP, {"a", "b<p>c"}},
      {"<P>x</P ><p\n class=y>z</p\t>", Element::kP, {"x", "z"}},
      {"<p></p>", Element::kP, {""}},
      {"<p>a</p\u2003>", Element::kP, {"a"}},
      {"<p>a</p\u200B>", Element::kP, {}},
      {"<p>a</ p>", Element::kP, {}},
      {"<pre>x</pre><param>y</p>", Element::kP, {}},
      {"<p-x>y</p>", Element::kP, {"y"}},
      {"<p\u00E9>x</p>", Element::kP, {}},
      {"<p\u0301>x</p>", Element::kP, {}},
      {"<p>unclosed", Element::kP, {}},
      {"<p>a<h1>b</h1>c</p>", Element::kP, {"a<h1>b</h1>c"}},
      {"<p>a<h1>b</h1>c</p>", Element::kH1, {"b"}},
      {"<p <p>x</p>", Element::kP, {"x"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string_view> found = find_elements(c.cleaned, c.element);
    EXPECT_EQ(found, c.contents) << "page: " << escaped(c.cleaned) << "\nfound: " << escaped(found);
  }
}

TEST(FindElements, ContentsAreViewsIntoThePage) {
  const std::string page = "<p>first</p> <p>second</p>";
  const std::vector<std::string_view> found = find_elements(page, Element::kP);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].data(), page.data() + 3);
  EXPECT_EQ(found[1].data(), page.data() + 16);
  EXPECT_EQ(found[1], "second");
}

TEST(FindElements, IgnoresParagraphsInsideRemovedParts) {
  const std::string cleaned = clean_document(
      "<template><p>t</p></template><script><p>s</p></script><style><p>y</p></style>"
      "<!--<p>c</p>--><p>real</p>");
  EXPECT_EQ(find_elements(cleaned, Element::kP), std::vector<std::string_view>{"real"});
}

TEST(VisibleText, RemovesTagsDecodesReferencesAndCollapsesWhiteSpace) {
  struct Case {
    std::string_view fragment;
    std::string_view text;
    std::uint64_t words;
  };
  const Case cases[] = {
      {"", "", 0},
      {"  <br/> \n <p> </p>\t", "", 0},
      {"Hello <em>brave</em> new world", "Hello brave new world", 4},
      {"Hel<em>lo</em>", "Hel lo", 2},
      {"Fish &amp; chips", "Fish & chips", 2},
      {"a < b and c > d", "a d", 2},
      {"a < b", "a < b", 2},
      {"<a<b>c", "c", 1},
      {"x>y", "x>y", 1},
      {"\xC2\xA0" "a\u2003\u2003b\xC2\x85\u3000", "a b", 2},
      {"\uFEFFword", "\uFEFFword", 1},
      {"a\u200Bb", "a\u200Bb", 1},
      // Every White_Space character of two and three bytes; near misses with the same first bytes.
      {"a\u1680b\u2000c\u2001d\u2002e\u2003f\u2004g\u2005h\u2006i\u2007j\u2008k\u2009l\u200Am",
       "a b c d e f g h i j k l m", 13},
      {"one\u205Ftwo\u2028three\u2029four\u202Ffive\xC2\x85six\u3000seven",
       "one two three four five six seven", 7},
      {"one\u2060two\u180Ethree\u1681four\u205Efive\u3001six\xC2\x86",
       "one\u2060two\u180Ethree\u1681four\u205Efive\u3001six\xC2\x86", 1},
      {"<b>&</b>", "&", 0},
      {"var x = 1;<p>para</p>", "var x = 1; para", 4},
      // Named references: ASCII case ignored, only six names, ";" required.
      {"A&nbsp;B", "A B", 2},
      {"&AMP;&Lt;&gT;&QUOT;&Apos;", "&<>\"'", 0},
      {"&amp;lt;", "&lt;", 1},
      {"&lt;b&gt;x&lt;/b&gt;", "<b>x</b>", 1},
      {"&nbsp", "&nbsp", 1},
      {"&copy; &mdash; &rsquo;", "&copy; &mdash; &rsquo;", 3},
      {"&nb\u017Fp;", "&nb\u017Fp;", 1},
      {"&&amp;", "&&", 0},
      {"&; &1; &a b;", "&; &1; &a b;", 3},
      // Numeric references: 32-bit values that are scalar values decode.
      {"A&#160;B", "A B", 2},
      {"A&#8203;B", "A\u200BB", 1},
      {"a&#10;&#x9;b", "a b", 2},
      {"a&#x3000;b", "a b", 2},
      {"&#x41;&#X42;&#0067;&#x000044;", "ABCD", 1},
      {"&#xd7ff;&#xE000;&#x10FFFF;", "\uD7FF\uE000\U0010FFFF", 0},
      {"&#0;", std::string_view("\0", 1), 0},
      {"&#xD800; &#1114112; &#4294967296;", "&#xD800; &#1114112; &#4294967296;", 3},
      {"&#xDFFF; &#x110000; &#4294967295; &#x100000000;",
       "&#xDFFF; &#x110000; &#4294967295; &#x100000000;", 4},
      {"&#00000000000000000000065;", "A", 1},
      {"&#x41 &#65 &#x; &#; &#xG;", "&#x41 &#65 &#x; &#; &#xG;", 4},
      {"&#x&#65;", "&#xA", 1},
      {"&#38;amp;", "&amp;", 1},
  };
  for (const Case& c : cases) {
    const std::string text = visible_text(c.fragment);
    EXPECT_EQ(text, c.text) << "fragment: " << escaped(c.fragment) << "\ntext: " << escaped(text);
    EXPECT_EQ(count_words(text), c.words) << "fragment: " << escaped(c.fragment);
  }
}

TEST(CountWords, CountsPiecesHoldingALetterOrNumber) {
  struct Case {
    std::string_view text;
    std::uint64_t words;
  };
  const Case cases[] = {
      {"", 0},
      {" \t\n ", 0},
      {"Hello \u2014 world", 2},
      {"2024", 1},
      {"x86-64", 1},
      {"e-mail don't", 2},
      {"... \u2014 _ $", 0},
      {"&copy;", 1},
      {"a\u00A0b\u1680c\u2028d", 4},
      {"one\u205Ftwo three", 3},
      {"one\u2060two three", 2},
      {"\u65E5\u672C\u8A9E", 1},          // Alphabetic, no spaces
      {"\u216B \u00BD \u0661\u0662", 3},  // Nl, No, Nd
      {"\u0301 \u00B7", 0},               // a lone combining mark, a middle dot
      {"\U0001D7D8", 1},                  // mathematical digit, four bytes
      {" lead trail ", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_words(c.text), c.words) << "text: " << escaped(c.text);
  }
}

// Visible text and word count of tag- and reference-free text, taken one
// character at a time: the oracle for the word-at-a-time paths, which only
// long runs of mixed text reach.
std::vector<std::string> pieces_of(std::string_view text) {
  std::vector<std::string> pieces(1);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (unicode::is_white_space(unicode::decode_next(text, pos))) {
      if (!pieces.back().empty()) pieces.emplace_back();
      continue;
    }
    pieces.back() += text.substr(start, pos - start);
  }
  if (pieces.back().empty()) pieces.pop_back();
  return pieces;
}

bool has_alphanumeric(std::string_view piece) {
  for (std::size_t pos = 0; pos < piece.size();) {
    if (unicode::is_alphanumeric(unicode::decode_next(piece, pos))) return true;
  }
  return false;
}

TEST(Extraction, LongMixedTextsFollowTheCharacterRules) {
  constexpr std::string_view kFragments[] = {
      "a",      "Zq",     "9",      "x86-64",   " ",        "  ",         "\t",     "\n  ",
      "(",      "-",      "...",    "!",        "\xC2\xA0", "\u2003",     "\u3000", "\u00E9",
      "\u2014", "\u30C7", "\u0301", "\xC2\xA9", "\u200B",   "\U0001F600", "wordy ", " end.",
  };
  constexpr std::size_t kChoices = std::size(kFragments) + std::size(test_support::kSpaceFragments);
  std::mt19937 random(7);
  for (int i = 0; i < 6000; ++i) {
    std::string text;
    for (std::size_t n = random() % 40; n > 0; --n) {
      const std::size_t pick = random() % kChoices;
      text += pick < std::size(kFragments)
                  ? kFragments[pick]
                  : test_support::kSpaceFragments[pick - std::size(kFragments)];
    }
    std::string joined;
    std::uint64_t words = 0;
    for (const std::string& piece : pieces_of(text)) {
      joined += (joined.empty() ? "" : " ") + piece;
      words += has_alphanumeric(piece) ? 1 : 0;
    }
    ASSERT_EQ(visible_text(text), joined) << "text: " << escaped(text);
    ASSERT_EQ(count_words(text), words) << "text: " << escaped(text);
  }
}

TEST(Extraction, CountsWordsOfHeadingsAndParagraphsOfAPage) {
  const std::string cleaned = clean_document(
      "<html><head><title>T</title><style>h1{}</style></head><body>\n"
      "<h1>Hello <em>brave</em> new world</h1>\n"
      "<script>document.write('<p>no</p>')</script>\n"
      "<p>Fish &amp; chips</p><!-- <p>hidden</p> -->\n"
      "<p>A&#160;B <a href=\"x\">link</a></p>\n"
      "</body></html>");
  std::vector<std::uint64_t> counts;
  for (const std::string_view content : find_elements(cleaned, Element::kH1)) {
    counts.push_back(count_words(visible_text(content)));
  }
  for (const std::string_view content : find_elements(cleaned, Element::kP)) {
    counts.push_back(count_words(visible_text(content)));
  }
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{4, 2, 3}));
  EXPECT_EQ(visible_text(cleaned), "T Hello brave new world Fish & chips A B link");
}

TEST(IgnoredRulesOfTag, ReadsTheAttributeAsHtmlParsesIt) {
  struct Case {
    std::string_view tag;
    unsigned rules;
  };
  const Case cases[] = {
      {"<div data-velmora-ignore>", kIgnoreEveryRule},
      {"<div DATA-Velmora-IGNORE=\"\">", kIgnoreEveryRule},
      {"<div data-velmora-ignore=\" \t\">", kIgnoreEveryRule},
      {"<div\tdata-velmora-ignore\n/>", kIgnoreEveryRule},
      {"<div/data-velmora-ignore>", kIgnoreEveryRule},
      {"<div class=\"a b\" hidden data-velmora-ignore>", kIgnoreEveryRule},
      {"<div data-velmora-ignore=\"writing.blockedTerms\">", kIgnoreBlockedTerms},
      {"<div data-velmora-ignore = 'website.maxH1Words  website.maxParagraphWords'>",
       kIgnoreH1Words | kIgnoreParagraphWords},
      {"<div data-velmora-ignore=website.maxParagraphWords>", kIgnoreParagraphWords},
      {"<div data-velmora-ignore=\"writing.blockedTerms>", kIgnoreBlockedTerms},
      {"<div data-velmora-ignore=\"writing.blockedTerms nothing.known\">", kIgnoreBlockedTerms},
      // The first of two counts.
      {"<div data-velmora-ignore=\"website.maxH1Words\" data-velmora-ignore>", kIgnoreH1Words},
      // Unknown or differently written ids take nothing out.
      {"<div data-velmora-ignore=\"writing.blockedterms\">", 0},
      {"<div data-velmora-ignore=\"all\">", 0},
      // Not the attribute, or not an opening tag.
      {"<div title=\"data-velmora-ignore\">", 0},
      {"<div title='x data-velmora-ignore'>", 0},
      {"<div data-velmora-ignored>", 0},
      {"<div x-data-velmora-ignore>", 0},
      {"<data-velmora-ignore>", 0},
      {"</div data-velmora-ignore>", 0},
      {"<!x data-velmora-ignore>", 0},
      {"<div>", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ignored_rules_of_tag(c.tag), c.rules) << escaped(c.tag);
  }
}

// The stretches of a cleaned page taken out of each rule, written as
// "h1: ... | p: ... | terms: ...", each stretch as the text it covers in [].
std::string ignored_stretches(std::string_view cleaned) {
  const IgnoredSpans ignored = find_ignored_spans(cleaned);
  const char* names[] = {"h1:", "p:", "terms:"};
  std::string out;
  for (std::size_t rule = 0; rule < 3; ++rule) {
    if (rule > 0) out += " | ";
    out += names[rule];
    for (const Span& span : ignored.spans[rule]) {
      out += " [" + std::string(cleaned.substr(span.begin, span.end - span.begin)) + "]";
    }
  }
  return out;
}

TEST(FindIgnoredSpans, RunsToTheEndTagThatClosesTheElement) {
  struct Case {
    std::string_view cleaned;
    std::string_view expected;
  };
  const std::string_view none = "h1: | p: | terms:";
  const Case cases[] = {
      {"a<b data-velmora-ignore>x</b>c",
       "h1: [<b data-velmora-ignore>x</b>] | p: [<b data-velmora-ignore>x</b>] | terms: "
       "[<b data-velmora-ignore>x</b>]"},
      // Nested elements of the same name are counted; other names are not.
      {"<div data-velmora-ignore=writing.blockedTerms><div>a</div><span>b</div>c</div>d",
       "h1: | p: | terms: [<div data-velmora-ignore=writing.blockedTerms><div>a</div><span>b</div>]"},
      {"<DIV data-velmora-ignore=writing.blockedTerms>a</div\n >b",
       "h1: | p: | terms: [<DIV data-velmora-ignore=writing.blockedTerms>a</div\n >]"},
      // An end tag with more in it closes nothing, as for the check's elements.
      {"<i data-velmora-ignore=writing.blockedTerms>a</i x>b</i>c",
       "h1: | p: | terms: [<i data-velmora-ignore=writing.blockedTerms>a</i x>b</i>]"},
      // Nothing closes it, or it has no content: nothing is taken out.
      {"<div data-velmora-ignore><div>a</div>b", none},
      {"<img data-velmora-ignore>a</img>", none},
      {"<br data-velmora-ignore>a", none},
      {"</div><div data-velmora-ignore>", none},
      // A tag inside another tag's quoted value is no tag.
      {"<a title=\"<b data-velmora-ignore>\">x</b></a>", none},
      // h1 and p end at the first closing tag, as the check reads them.
      {"<p data-velmora-ignore=writing.blockedTerms>a<p>b</p>c</p>",
       "h1: | p: | terms: [<p data-velmora-ignore=writing.blockedTerms>a<p>b</p>]"},
      {"<p>a<p data-velmora-ignore=writing.blockedTerms>b</p>c</p>",
       "h1: | p: | terms: [<p data-velmora-ignore=writing.blockedTerms>b</p>]"},
      {"<h1 data-velmora-ignore=website.maxH1Words>a", none},
      {"<H1 data-velmora-ignore=website.maxH1Words>a</h1 >b",
       "h1: [<H1 data-velmora-ignore=website.maxH1Words>a</h1 >] | p: | terms:"},
      // Each rule's stretches, merged where they overlap or touch.
      {"<s data-velmora-ignore=website.maxH1Words>1<s data-velmora-ignore>2</s>3</s>"
       "<b data-velmora-ignore=writing.blockedTerms>4</b><i data-velmora-ignore>5</i>",
       "h1: [<s data-velmora-ignore=website.maxH1Words>1<s data-velmora-ignore>2</s>3</s>] "
       "[<i data-velmora-ignore>5</i>] | p: [<s data-velmora-ignore>2</s>] [<i data-velmora-ignore>5</i>] | "
       "terms: [<s data-velmora-ignore>2</s>] [<b data-velmora-ignore=writing.blockedTerms>4</b>"
       "<i data-velmora-ignore>5</i>]"},
      // Elements of two names that overlap: each to its own end tag.
      {"<b data-velmora-ignore=writing.blockedTerms>1<i data-velmora-ignore=writing.blockedTerms>2"
       "</b>3</i>4",
       "h1: | p: | terms: [<b data-velmora-ignore=writing.blockedTerms>1<i "
       "data-velmora-ignore=writing.blockedTerms>2</b>3</i>]"},
      // An inner element of the same name that takes out more is kept.
      {"<u data-velmora-ignore=writing.blockedTerms><u data-velmora-ignore>1</u>2</u>3",
       "h1: [<u data-velmora-ignore>1</u>] | p: [<u data-velmora-ignore>1</u>] | "
       "terms: [<u data-velmora-ignore=writing.blockedTerms><u data-velmora-ignore>1</u>2</u>]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ignored_stretches(c.cleaned), c.expected) << escaped(c.cleaned);
  }
}

}  // namespace
}  // namespace vs
