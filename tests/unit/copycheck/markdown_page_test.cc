#include "copycheck/markdown_page.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/json.h"
#include "copycheck/copy_check.h"
#include "tests/unit/copycheck/located_violations.h"
#include "tests/unit/copycheck/temp_folder.h"

namespace vs {
namespace {

using platform::NativePath;
using test_support::TempFolder;

// Limits of 3 words per H1 and per paragraph, and four blocked terms.
SettingsDocument rules() {
  SettingsDocument document = empty_settings_document();
  document["global"] = parse_json(
                           R"({"website.maxH1Words":3,"website.maxParagraphWords":3,)"
                           R"("writing.blockedTerms":["synergy","world-class","©","—"]})")
                           .value();
  return document;
}

std::string located_violations(const std::string& name, const std::string& page) {
  return test_support::located_violations(rules(), name, page);
}

// Constructs of CommonMark and its GitHub extensions: what renders as an h1
// or p element counts, and every violation stands where its source is.
TEST(MarkdownPage, ReportsWhatTheRenderingShowsAtItsSourcePlace) {
  struct Case {
    std::string page;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"# One two three four\n", "maxH1Words@1:1-1:21"},
      {"  # One two three four #\n", "maxH1Words@1:3-1:25"},
      {"One two three four\n===\n", "maxH1Words@1:1-1:19"},
      {"## One two three four\n", ""},
      {"One two three four\n---\n", ""},
      {"<h1>One two three four</h1>\n", "maxH1Words@1:1-1:5"},
      {"Para <h1 title=x>one two three four</h1>\n", "maxH1Words@1:6-1:18 maxParagraphWords@1:1-1:41"},
      {"one two\nthree four\n", "maxParagraphWords@1:1-1:8"},
      {"> > one two\n> > three four\n", "maxParagraphWords@1:5-1:12"},
      {"- one two three four\n- b\n", ""},
      {"- one two three four\n\n- b\n", "maxParagraphWords@1:3-1:21"},
      {"1. a\n\n   > one two three four\n", "maxParagraphWords@3:6-3:24"},
      {"- [ ] one two three four\n\n- [x] b\n", "maxParagraphWords@1:7-1:25"},
      {"* *one* two three four\n\n* b\n", "maxParagraphWords@1:3-1:23"},
      {"| a | one two three four |\n|---|---|\n| x | y |\n", ""},
      {"    one two three four\n", ""},
      {"`one two three four`\n", "maxParagraphWords@1:1-1:21"},
      {"*world*-class and synergy\n", "maxParagraphWords@1:1-1:26 synergy@1:19-1:26"},
      {"x\n\n![one\ntwo](i.png) three four five six\n", "maxParagraphWords@3:1-3:6"},
      {"x\n\n&Agrave;&#32;&Agrave;&#32;&Agrave;&#32;&Agrave;\n", "maxParagraphWords@3:1-3:48"},
      {"# &Agrave;&#32;&Agrave;&#32;&Agrave;&#32;&Agrave;\n\n  &Agrave;&#32;&Agrave;&#32;&Agrave;&#32;&Agrave;\n",
       "maxH1Words@1:1-1:50 maxParagraphWords@3:3-3:50"},
      {"> ![one\n> two](i.png) three four five six\n", "maxParagraphWords@1:3-1:8"},
      {"world\\-class\n", "world-class@1:1-1:13"},
      {"world&#45;class\n", "world-class@1:1-1:16"},
      {"x &copy; y\n", "©@1:3-1:9"},
      {"<span>&copy;</span>\n", "©@1:7-1:13"},
      {"<div>\n&copy; synergy\n</div>\n", "synergy@2:8-2:15"},
      {"a\tb *c* [syn](x) **synergy**\n", "maxParagraphWords@1:1-1:29 synergy@1:20-1:27"},
      {"a\r\nb\r\n\r\n**one** two three four\r\n", "maxParagraphWords@4:1-4:23"},
      {"```\nsynergy\n```\n", "synergy@2:1-2:8"},
      {"`synergy`\n", "synergy@1:2-1:9"},
      {"---\ntitle: one two three four synergy\n---\n# A\n", ""},
      {"+++\ntitle = \"synergy\"\n+++\nsynergy\n", "synergy@4:1-4:8"},
      {"---\nnot closed synergy\n", "synergy@2:12-2:19"},
      {"<div data-velmora-ignore>\n\nsynergy\n\n</div>\nsynergy\n", "synergy@6:1-6:8"},
      {"~~synergy~~ https://www.example.com\n", "synergy@1:3-1:10"},
      {"\xEF\xBB\xBF# One two three four\n", "maxH1Words@1:2-1:22"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(located_violations("page.md", c.page), c.expected) << c.page;
  }
}

// A term stands where its first visible character does: a decoded
// reference at its "&", an escaped character after its backslash, past
// emphasis and link markup, container markers, tabs (one column each) and
// CR LF line ends. References and escapes that lie in one stretch of
// markup each keep their own place.
TEST(MarkdownPage, PlacesTermsAtTheirFirstVisibleCharacter) {
  struct Case {
    std::string page;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"x &amp; synergy\n", "synergy@1:9-1:16"},
      {"&amp;synergy &lt;b&gt; synergy\n", "synergy@1:6-1:13"},
      {"&copy; x\n", "©@1:1-1:7"},
      {"a &#8212; &#169;\n", "©@1:11-1:17 —@1:3-1:10"},
      {"&#x2014;&COPY;\n", "©@1:9-1:15 —@1:1-1:9"},
      {"&copy;\n&amp;\n", "©@1:1-1:7"},
      {"*&mdash;*\n**&amp;**&copy;\n", "©@2:10-2:16 —@1:2-1:9"},
      {"| &#xA9; | &lt;b&gt; |\n|---|---|\n", "©@1:3-1:9"},
      {"&NotEqualTilde;&copy;\n", "©@1:16-1:22"},
      {"![R&amp;D](i.png)\n**&copy;**\n", "©@2:3-2:9"},
      {"&amp; ![&amp;&#65;](i.png \"&lt;\")\\\n&mdash;\n", "—@2:1-2:8"},
      {"[&copy;](https://example.com/&amp; \"&amp;\") &mdash;\n", "©@1:2-1:8 —@1:45-1:52"},
      {"[x](a&amp;b)&copy;\n", "©@1:13-1:19"},
      {"a&#32;&copy;\n", "©@1:7-1:13"},
      {"&#xD800;&copy;\n", "©@1:9-1:15"},
      {"![R&amp;D](a&amp;b \"&lt;\")&copy;\n", "©@1:27-1:33"},
      {"[x](<a &amp; (b> '&amp;')&copy;\n", "©@1:26-1:32"},
      {"[x](a(&amp;)b (&amp;))&copy;\n", "©@1:23-1:29"},
      {"[x][a&amp;b]&copy;\n\n[a&amp;b]: u\n", "©@1:13-1:19"},
      {"\\&copy; &copy;\n", "©@1:9-1:15"},
      {"\\*synergy\\*\n", "synergy@1:3-1:10"},
      {"***synergy***\n", "synergy@1:4-1:11"},
      {"_a_ __synergy__\n", "synergy@1:7-1:14"},
      {"[synergy](https://example.com \"t\")\n", "synergy@1:2-1:9"},
      {"[a][r] synergy\n\n[r]: https://example.com/&copy;\n", "synergy@1:8-1:15"},
      {"a\tb\tsynergy\n", "synergy@1:5-1:12"},
      {"-\tsynergy\n", "synergy@1:3-1:10"},
      {"-\n  synergy\n", "synergy@2:3-2:10"},
      {"1.\n   &copy;\n", "©@2:4-2:10"},
      {"- a\n-\n\n  one two three four\n", "maxParagraphWords@4:3-4:21"},
      {"-\n  one two three four\n\n- b\n", "maxParagraphWords@2:3-2:21"},
      {"> -\n>   one two three four\n>\n> - b\n", "maxParagraphWords@2:5-2:23"},
      {"> 1. > - synergy\n", "synergy@1:10-1:17"},
      {"x\r\n\r\n> - a\r\n>   b &copy;\r\n", "©@4:7-4:13"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80 synergy\n", "synergy@1:8-1:15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(located_violations("page.md", c.page), c.expected) << c.page;
  }
}

// A single Markdown file is read whatever the case of its extension; a
// folder's Markdown pages only when asked for.
TEST(MarkdownPage, SingleFilesAreReadAndFoldersOnlyWhenAsked) {
  for (const std::string name : {"a.md", "b.MD", "c.Markdown"}) {
    EXPECT_EQ(located_violations(name, "synergy\n"), "synergy@1:1-1:8") << name;
  }
  EXPECT_EQ(located_violations("a.txt", "synergy\n"), "failure: No static HTML files found");
  EXPECT_EQ(located_violations("a.md", "synergy \xFF\n"), "failure: Markdown must be UTF-8");

  TempFolder temp;
  const NativePath site = temp.folder("site");
  temp.write("site/index.md", "synergy\n");
  JsonValue arguments = JsonValue::object();
  arguments["path"] = platform::path_to_text(site);
  const auto without = check_website_copy_located(rules(), arguments);
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(without.message(), "No static HTML files found");
  CheckOptions options;
  options.markdown = true;
  const auto with = check_website_copy_located(rules(), arguments, options);
  ASSERT_TRUE(with.ok()) << with.message();
  EXPECT_EQ(to_compact_json(with->report),
            R"({"configured":true,"filesChecked":1,"method":"Static UTF-8 HTML, and Markdown read )"
            R"(as its CommonMark rendering with GitHub extensions; whitespace word count; ignores )"
            R"(script, style, template and comments.","passed":false,"scope":null,"violations":)"
            R"([{"file":"index.md","rule":"writing.blockedTerms","term":"synergy"}]})");
  temp.write("site/other.md", "b\n");
  options.max_pages = 1;
  const auto over = check_website_copy_located(rules(), arguments, options);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.message(), "More than 1 HTML or Markdown file");
  const auto empty = check_website_copy_located(rules(), [&] {
    JsonValue a = JsonValue::object();
    a["path"] = platform::path_to_text(temp.folder("empty"));
    return a;
  }(), options);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.message(), "No static HTML or Markdown files found");
}

// A page that ends in a task box: the parser looks on past the box for
// blanks, and must find the end of the page there (the string's NUL), not
// whatever follows it.
// A reference to a surrogate or to 0 renders as U+FFFD, so the rendering
// stays valid UTF-8.
TEST(MarkdownPage, InvalidCodePointsRenderAsTheReplacementCharacter) {
  for (const bool locate : {false, true}) {
    EXPECT_EQ(render_markdown("&#xD800; &#55296; &#0; &#x110000;\n", locate).html,
              "<p>\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD</p>\n");
  }
}

TEST(MarkdownPage, APageEndingInATaskBoxIsReadWithinItsBytes) {
  for (const std::string page : {"- [ ]", "- [x]", "1. [X]", "> * [ ]"}) {
    const MarkdownRendering rendering = render_markdown(page, true);
    EXPECT_NE(rendering.html.find("type=\"checkbox\""), std::string::npos) << page;
  }
}

// Every row of a table is padded with an empty cell per column of its
// header: 4,000 columns and 20,000 one-cell rows (100 KB) would render to
// about 700 MB. The rendering stops at its limit, at once; a page whose
// rendering is exactly the limit is whole.
TEST(MarkdownPage, ARenderingIsStoppedAtItsLimit) {
  std::string wide = "|";
  for (int column = 0; column < 4000; ++column) wide += " a |";
  wide += "\n|";
  for (int column = 0; column < 4000; ++column) wide += "---|";
  wide += "\n";
  for (int row = 0; row < 20000; ++row) wide += "| x\n";
  const MarkdownRendering cut = render_markdown(wide, true, false, 1048576);
  EXPECT_TRUE(cut.too_large);
  EXPECT_LE(cut.html.size(), 1048576u);

  const std::string page = "# Title\n\nSome *text* &amp; more.\n";
  const std::size_t whole = render_markdown(page, false).html.size();
  EXPECT_FALSE(render_markdown(page, true, false, whole).too_large);
  EXPECT_TRUE(render_markdown(page, true, false, whole - 1).too_large);
}

TEST(MarkdownPage, FrontMatterIsAClosedBlockAtTheVeryStart) {
  struct Case {
    std::string_view source;
    std::size_t length;
  };
  const Case cases[] = {
      {"---\na: b\n---\ntext", 13},  {"---  \r\na\r\n...\r\nx", 15}, {"+++\na\n+++", 9},
      {"+++\na\n...\n", 0},           {"---\na\n", 0},                {"\n---\na\n---\n", 0},
      {"\xEF\xBB\xBF---\n---\n", 11}, {"----\na\n----\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(front_matter_length(c.source), c.length) << c.source;
}

}  // namespace
}  // namespace vs
