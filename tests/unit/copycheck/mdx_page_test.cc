#include "copycheck/mdx_page.h"

#include <string>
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

// Limits of 3 words per H1 and per paragraph, and two blocked terms.
SettingsDocument rules() {
  SettingsDocument document = empty_settings_document();
  document["global"] = parse_json(
                           R"({"website.maxH1Words":3,"website.maxParagraphWords":3,)"
                           R"("writing.blockedTerms":["synergy","world-class"]})")
                           .value();
  return document;
}

JsonValue path_arguments(const NativePath& path) {
  JsonValue arguments = JsonValue::object();
  arguments["path"] = platform::path_to_text(path);
  return arguments;
}

std::string located_violations(const std::string& page, const std::string& name = "page.mdx") {
  return test_support::located_violations(rules(), name, page);
}

// What an MDX page shows is its Markdown, the children of its components
// and its lower-case elements; statements, expressions and component tags
// are not page text. Every violation stands where its source is.
TEST(MdxPage, ReportsWhatThePageShowsAtItsSourcePlace) {
  struct Case {
    std::string page;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Statements, through the blank line that ends them.
      {"import A from './a'\nexport const meta = {\n  title: 'synergy',\n}\n\n# One two three four\n",
       "maxH1Words@6:1-6:21"},
      {"Text and more\nimport synergy\n", "maxParagraphWords@1:1-1:14 synergy@2:8-2:15"},
      // Expressions, in text and in attributes, are left out whole.
      {"one two {props.synergy} three four\n", "maxParagraphWords@1:1-1:35"},
      {"one{x}two three four\n", ""},
      {"{'synergy'} a\n", ""},
      {"a {\"}\" + '{' + `t${ {a: '}'}.a }` /* } */ // }\n} b c d\n", "maxParagraphWords@1:1-2:8"},
      {"<p title={\"synergy\"}>one two three four</p>\n", "maxParagraphWords@1:1-1:22"},
      {"{show && <Note a={1}>Don't {'}'} <b/></Note>} synergy\n", "synergy@1:47-1:54"},
      {"{a < b ? (<>It's</>) : 'c'} synergy\n", "synergy@1:29-1:36"},
      {"export const A = () => <p>Don't</p>\n\nsynergy\n", "synergy@3:1-3:8"},
      {"<span {...{a: 'synergy'}}>synergy</span>\n", "synergy@1:27-1:34"},
      // Components are transparent; their tags and attributes are not text.
      {"<Note title=\"synergy\">\none two three four\n</Note>\n", "maxParagraphWords@2:1-2:19"},
      {"Text <Bold>synergy</Bold> more\n", "synergy@1:12-1:19"},
      {"one<B>two</B> three four\n", ""},
      {"<Note>one two three four</Note>\n", "maxParagraphWords@1:1-1:25"},
      {"<Tabs.Item>\n# One two three four\n</Tabs.Item>\n", "maxH1Words@2:1-2:21"},
      {"<>\none two three four\n</>\n", "maxParagraphWords@2:1-2:19"},
      {"<Hero />\n# One two three four\n", "maxH1Words@2:1-2:21"},
      // Lower-case elements are the HTML elements they name.
      {"<h1>One two three four</h1>\n", "maxH1Words@1:1-1:5"},
      {"<h1>\nOne two three four\n</h1>\n", "maxH1Words@1:1-1:5 maxParagraphWords@2:1-2:19"},
      {"<div data-velmora-ignore>\nsynergy\n</div>\nsynergy\n", "synergy@4:1-4:8"},
      {"<span data-velmora-ignore>synergy</span> synergy\n", "synergy@1:42-1:49"},
      {"<div data-velmora-ignore />\nsynergy\n", "synergy@2:1-2:8"},
      {"a<br/>synergy\n", "synergy@1:7-1:14"},
      // A line of only tags and expressions is no part of a paragraph.
      {"one two\n{/* note */}\nthree four\n", ""},
      {"- a\n\n  <div data-velmora-ignore>\n  synergy\n  </div>\n\nsynergy\n", "synergy@7:1-7:8"},
      {"> <X/> <span data-velmora-ignore> {x}\n> synergy\n> </span>\n\nsynergy\n", "synergy@5:1-5:8"},
      // MDX's own Markdown: no indented code, "<" before a space or digit is text.
      {"    one two three four\n", "maxParagraphWords@1:5-1:23"},
      {"a < b <3 synergy\n", "maxParagraphWords@1:1-1:17 synergy@1:10-1:17"},
      {"\\{synergy\\}\n", "synergy@1:3-1:10"},
      // Code is text: braces and tags there are what the page shows.
      {"`{a} <b` synergy\n", "synergy@1:10-1:17"},
      {"```js {1}\nconst a = {\n<X\n```\nsynergy\n", "synergy@5:1-5:8"},
      {"<Note>\n```\n{x}\n```\n</Note>\n", ""},
      // Front matter is not read as MDX.
      {"---\ntitle: synergy {\n---\n# One two three four\n", "maxH1Words@4:1-4:21"},
      {"\r\nimport x from 'y'\r\n\r\n<Note>\r\none two three four\r\n</Note>\r\n",
       "maxParagraphWords@5:1-5:19"},
      {"\xC3\xA9 {x} synergy\n", "synergy@1:7-1:14"},
  };
  for (const Case& c : cases) EXPECT_EQ(located_violations(c.page), c.expected) << c.page;
}

// A page that cannot be read as MDX fails the whole check, naming the
// file, line and column (in characters) of what is not closed or not valid.
TEST(MdxPage, FailsWhereThePageIsNotMdx) {
  struct Case {
    std::string page;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a {b\n\nc\n", "1:3: MDX expression is not closed"},
      {"a\n\xC3\xA9\xC3\xA9 {'b}\n", "2:5: MDX string is not closed"},
      {"x {`abc}\n", "1:4: MDX template literal is not closed"},
      {"{/* a }\n", "1:2: MDX comment is not closed"},
      {"<Note>\ntext\n", "1:1: MDX tag <Note> is not closed"},
      {"<>\ntext\n", "1:1: MDX tag <> is not closed"},
      {"<a>\n</b>\n", "2:1: MDX closing tag does not match the open tag"},
      {"text </div>\n", "1:6: MDX closing tag has no opening tag"},
      {"<!-- c -->\n", "1:1: MDX has no HTML comments: write {/* ... */}"},
      {"see <https://example.com>\n", "1:5: MDX tag is not valid JSX"},
      {"<a title=\"x>\n", "1:1: MDX tag is not valid JSX"},
      {"<a title={x>\n", "1:10: MDX expression is not closed"},
      {"import {a,\n  b\n", "1:1: MDX import or export is not closed"},
      {"\r\n\r\n  {\r\n", "3:3: MDX expression is not closed"},
      {"{x && <Note>text}\n", "1:7: MDX tag is not closed"},
      {"a {" + [] {
         std::string deep;
         for (int i = 0; i < 300; ++i) deep += "`${";
         return deep;
       }(),
       "1:603: MDX expressions are nested too deeply"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(located_violations(c.page), "failure: page.mdx:" + c.expected) << c.page;
  }
}

// Any letter case of ".mdx" is MDX as a single page; a folder's MDX pages
// are read with its Markdown pages and name their path in failures.
TEST(MdxPage, SingleFilesAndFoldersAreRead) {
  EXPECT_EQ(located_violations("{x} synergy\n", "a.MDX"), "synergy@1:5-1:12");
  EXPECT_EQ(located_violations("{x} synergy\n", "a.md"), "synergy@1:5-1:12");
  EXPECT_TRUE(has_mdx_extension("a.mDx"));
  EXPECT_FALSE(has_mdx_extension(".mdx"));
  EXPECT_FALSE(has_mdx_extension("a.mdxx"));

  TempFolder temp;
  const NativePath site = temp.folder("site");
  temp.write("site/a.mdx", "<Note>synergy</Note>\n");
  temp.write("site/b.md", "synergy\n");
  const auto without = check_website_copy_located(rules(), path_arguments(site));
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(without.message(), "No static HTML files found");
  CheckOptions options;
  options.markdown = true;
  const auto with = check_website_copy_located(rules(), path_arguments(site), options);
  ASSERT_TRUE(with.ok()) << with.message();
  EXPECT_EQ(to_compact_json(with->report["violations"]),
            R"([{"file":"a.mdx","rule":"writing.blockedTerms","term":"synergy"},)"
            R"({"file":"b.md","rule":"writing.blockedTerms","term":"synergy"}])");
  temp.folder("site/sub");
  temp.write("site/sub/c.mdx", "ok {\n");
  const auto broken = check_website_copy_located(rules(), path_arguments(site), options);
  ASSERT_FALSE(broken.ok());
  const std::string place = platform::path_to_text(platform::join_path("sub", "c.mdx"));
  EXPECT_EQ(broken.message(), place + ":1:4: MDX expression is not closed");
}

}  // namespace
}  // namespace vs
