#include "copycheck/html_discovery.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/copycheck/temp_folder.h"

namespace vs {
namespace {

namespace fs = std::filesystem;
using platform::NativePath;
using test_support::TempFolder;

// "a/x.html" written with the system's separator, as `file` holds it (taken
// from the standard library, not from the platform layer the walk uses).
std::string native_text(std::string_view slashed) {
  const char separator = static_cast<char>(fs::path::preferred_separator);
  std::string text(slashed);
  for (char& c : text) {
    if (c == '/') c = separator;
  }
  return text;
}

// The `file` texts of a discovery, or "failure: <message>".
std::vector<std::string> files_of(const Result<std::vector<HtmlFile>>& found) {
  if (!found.ok()) return {"failure: " + found.message()};
  std::vector<std::string> files;
  for (const HtmlFile& file : found.value()) files.push_back(file.file);
  return files;
}

std::vector<std::string> native_texts(const std::vector<std::string>& slashed) {
  std::vector<std::string> texts;
  for (const std::string& text : slashed) texts.push_back(native_text(text));
  return texts;
}

const std::vector<std::string> kNotHtmlTarget = {"failure: Choose an HTML file or directory"};

// True when the file system tells "B.html" and "b.html" apart.
bool distinguishes_case(const TempFolder& temp) {
  temp.write("probe/CASE");
  return !fs::exists(temp.at("probe/case"));
}

TEST(FindHtmlFiles, SortsComponentByComponentByBytes) {
  TempFolder temp;
  std::vector<std::string> expected = {"B.html", "a/x.html", "a-b.html", "a.html"};
  for (const std::string& name : expected) temp.write(name);
  if (distinguishes_case(temp)) {
    temp.write("b.html");
    expected.push_back("b.html");
  }
  temp.write("a/notes.txt");
  const auto found = find_html_files(temp.root());
  EXPECT_EQ(files_of(found), native_texts(expected));
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value()[1].path,
            platform::join_path(platform::join_path(temp.root(), NativePath("a")), NativePath("x.html")));
}

TEST(FindHtmlFiles, RootFileIsTheOnlyPage) {
  TempFolder temp;
  const NativePath page = temp.write("page.HTML");
  const auto found = find_html_files(page);
  ASSERT_TRUE(found.ok()) << found.message();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found.value()[0].path, page);
  EXPECT_EQ(found.value()[0].file, "");
  EXPECT_EQ(files_of(find_html_files(temp.write("notes.txt"))), std::vector<std::string>{});
  EXPECT_EQ(files_of(find_html_files(temp.write("page.htm"))), std::vector<std::string>{});
}

TEST(FindHtmlFiles, ExtensionIsHtmlInAnyAsciiCase) {
  struct Case {
    const char* name;
    bool qualifies;
  };
  const Case cases[] = {
      {"index.html", true},      {"INDEX.HTML", true},     {"a.b.Html", true},
      {".a.html", true},         {"index.htm", false},     {"index.xhtml", false},
      {"index.html.bak", false}, {"index.", false},        {".html", false},
      {"html", false},           {"index.htmlx", false},   {"index_html", false},
  };
  TempFolder temp;
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One folder per name: as a root and as a listed entry.
    const std::string parent = "case" + std::to_string(folder++);
    const NativePath page = temp.write(parent + "/" + c.name);
    const std::vector<std::string> none;
    EXPECT_EQ(files_of(find_html_files(page)), c.qualifies ? std::vector<std::string>{""} : none);
    EXPECT_EQ(files_of(find_html_files(temp.at(parent))),
              c.qualifies ? std::vector<std::string>{c.name} : none);
  }
}

TEST(FindHtmlFiles, SkipsBuildFoldersByExactName) {
  TempFolder temp;
  for (const char* skipped : {".git/a.html", "node_modules/a.html", "target/a.html",
                              "deep/target/a.html", "deep/node_modules/a.html", "deep/.git/a.html"}) {
    temp.write(skipped);
  }
  temp.write("target.html");
  temp.write("upper/Target/a.html");
  temp.write("upper/.GIT/a.html");
  temp.write("upper/Node_Modules/a.html");
  EXPECT_EQ(files_of(find_html_files(temp.root())),
            native_texts({"target.html", "upper/.GIT/a.html", "upper/Node_Modules/a.html",
                          "upper/Target/a.html"}));
  // The names are skipped only below the root.
  EXPECT_EQ(files_of(find_html_files(temp.at("target"))), std::vector<std::string>{"a.html"});
  EXPECT_EQ(files_of(find_html_files(temp.at("deep/node_modules"))),
            std::vector<std::string>{"a.html"});
}

TEST(FindHtmlFiles, FailsAtTheFiveHundredAndFirstPage) {
  TempFolder temp;
  for (int i = 0; i < 250; ++i) {
    temp.write("p" + std::to_string(i) + ".html");
    temp.write("sub/p" + std::to_string(i) + ".html");
    temp.write("sub/n" + std::to_string(i) + ".txt");
  }
  temp.write("node_modules/extra.html");
  const auto found = find_html_files(temp.root());
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_EQ(found->size(), 500u);
  temp.write("sub/deeper/last.html");
  EXPECT_EQ(files_of(find_html_files(temp.root())),
            std::vector<std::string>{"failure: More than 500 HTML files"});
}

// Discovery of `root` leaving out what `globs` match, with the platform's
// name case, at most `max_pages` pages.
Result<std::vector<HtmlFile>> find_excluding(const NativePath& root,
                                             const std::vector<std::string>& globs,
                                             std::size_t max_pages = kHtmlFileLimit) {
  const PathFilter filter(globs, platform_name_case());
  return find_html_files(root, DiscoveryOptions{&filter, max_pages});
}

TEST(FindHtmlFiles, LeavesOutWhatTheGlobsMatch) {
  TempFolder temp;
  for (const char* page : {"index.html", "about.html", "blog/a.html", "blog/drafts/b.html",
                           "api/v1/ref.html", "api/index.html", "docs/api/x.html"}) {
    temp.write(page);
  }
  const bool ignore_case = platform_name_case() == NameCase::kIgnore;
  struct Case {
    std::vector<std::string> globs;
    std::vector<std::string> files;
  };
  const std::vector<std::string> all = {"about.html", "api/index.html", "api/v1/ref.html",
                                        "blog/a.html", "blog/drafts/b.html", "docs/api/x.html",
                                        "index.html"};
  const Case cases[] = {
      {{}, all},
      {{"nothing/here"}, all},
      {{"api"}, {"about.html", "blog/a.html", "blog/drafts/b.html", "docs/api/x.html", "index.html"}},
      {{"api/**"}, {"about.html", "blog/a.html", "blog/drafts/b.html", "docs/api/x.html", "index.html"}},
      {{"**/api"}, {"about.html", "blog/a.html", "blog/drafts/b.html", "index.html"}},
      {{"*.html"}, {"api/index.html", "api/v1/ref.html", "blog/a.html", "blog/drafts/b.html",
                    "docs/api/x.html"}},
      {{"**/index.html"}, {"about.html", "api/v1/ref.html", "blog/a.html", "blog/drafts/b.html",
                           "docs/api/x.html"}},
      {{"blog/?*/*", "api/v?"}, {"about.html", "api/index.html", "blog/a.html", "docs/api/x.html",
                                  "index.html"}},
      {{"**"}, {}},
      {{"API/**"}, ignore_case ? std::vector<std::string>{"about.html", "blog/a.html",
                                                           "blog/drafts/b.html", "docs/api/x.html",
                                                           "index.html"}
                               : all},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& glob : c.globs) shown += " " + glob;
    EXPECT_EQ(files_of(find_excluding(temp.root(), c.globs)), native_texts(c.files))
        << "globs:" << shown;
  }
}

TEST(FindHtmlFiles, ARootPageIsMatchedByItsOwnName) {
  TempFolder temp;
  const NativePath page = temp.write("site/legal.html");
  EXPECT_EQ(files_of(find_excluding(page, {"legal.html"})), std::vector<std::string>{});
  EXPECT_EQ(files_of(find_excluding(page, {"site/legal.html"})), std::vector<std::string>{""});
  EXPECT_EQ(files_of(find_excluding(page, {"*.html"})), std::vector<std::string>{});
}

TEST(FindHtmlFiles, PageLimitIsAParameterAndExcludedPagesDoNotCount) {
  TempFolder temp;
  for (const char* page : {"a.html", "b.html", "c.html", "skip/d.html", "skip/e.html"}) {
    temp.write(page);
  }
  EXPECT_EQ(files_of(find_excluding(temp.root(), {}, 5)),
            native_texts({"a.html", "b.html", "c.html", "skip/d.html", "skip/e.html"}));
  EXPECT_EQ(files_of(find_excluding(temp.root(), {}, 4)),
            std::vector<std::string>{"failure: More than 4 HTML files"});
  EXPECT_EQ(files_of(find_excluding(temp.root(), {"skip"}, 3)),
            native_texts({"a.html", "b.html", "c.html"}));
  EXPECT_EQ(files_of(find_excluding(temp.root(), {"skip"}, 2)),
            std::vector<std::string>{"failure: More than 2 HTML files"});
  EXPECT_EQ(files_of(find_excluding(temp.root(), {"skip", "?.html"}, 1)),
            std::vector<std::string>{});
  EXPECT_EQ(files_of(find_excluding(temp.root(), {"skip", "a.html", "b.html"}, 1)),
            native_texts({"c.html"}));
  EXPECT_EQ(files_of(find_excluding(temp.root(), {"skip", "a.html"}, 1)),
            std::vector<std::string>{"failure: More than 1 HTML file"});
}

TEST(FindHtmlFiles, SkipsLinksWithoutFollowingThem) {
  TempFolder temp;
  temp.write("real/a.html");
  std::error_code error;
  fs::create_directory_symlink(temp.at("real"), temp.at("linked"), error);
  if (error) GTEST_SKIP() << "symbolic links cannot be made here: " << error.message();
  fs::create_symlink(temp.at("real/a.html"), temp.at("page.html"), error);
  ASSERT_FALSE(error) << error.message();
  fs::create_symlink(temp.at("missing.html"), temp.at("dangling.html"), error);
  ASSERT_FALSE(error) << error.message();
  for (const char* name : {"linked", "page.html", "dangling.html"}) {
    ASSERT_TRUE(fs::is_symlink(temp.at(name))) << name;
  }
  EXPECT_EQ(files_of(find_html_files(temp.root())), native_texts({"real/a.html"}));
}

// Runs mkfifo; false where there is no such command (the Windows build).
bool make_fifo(const NativePath& path) {
  const std::string command = "mkfifo '" + platform::path_to_text(path) + "'";
  return std::system(command.c_str()) == 0 && fs::is_fifo(path);
}

TEST(FindHtmlFiles, FifoIsJudgedByNameAndNeverOpened) {
  TempFolder temp;
  temp.write("site/index.html");
  if (!make_fifo(temp.at("site/pipe"))) GTEST_SKIP() << "no FIFOs here";
  EXPECT_EQ(files_of(find_html_files(temp.at("site"))),
            std::vector<std::string>{"index.html"});
  ASSERT_TRUE(make_fifo(temp.at("site/pipe.html")));
  EXPECT_EQ(files_of(find_html_files(temp.at("site"))), kNotHtmlTarget);
  // Excluded, it is left out on its name alone.
  EXPECT_EQ(files_of(find_excluding(temp.at("site"), {"pipe.html"})),
            std::vector<std::string>{"index.html"});
  EXPECT_EQ(files_of(find_html_files(temp.at("site/pipe"))), kNotHtmlTarget);
}

std::string repeated(std::string_view part, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += part;
  return text;
}

// Wine finds each folder of a path anew, name by name, whenever it lists or
// creates a folder, at a cost that grows with the depth: a tree thousands of
// levels deep takes it many minutes to make, walk and remove. (It hands its
// prefix to every program as WINEPREFIX.)
bool under_wine() { return std::getenv("WINEPREFIX") != nullptr; }

// The deepest chain of one-letter folders that still leaves room for a page
// name within the usual 4096-byte path limit. Under Wine a few hundred
// levels, whose paths still run far beyond the classic 260 characters.
int chain_depth(const TempFolder& temp) {
  const int room = 3900 - static_cast<int>(platform::path_to_text(temp.root()).size());
  return std::min(under_wine() ? 400 : 2000, room / 2);
}

TEST(FindHtmlFiles, WalksAThousandsOfLevelsDeepTree) {
  TempFolder temp;
  const int depth = chain_depth(temp);
  temp.write(repeated("d/", depth) + "x.html");
  temp.write("top.html");
  EXPECT_EQ(files_of(find_html_files(temp.root())),
            native_texts({repeated("d/", depth) + "x.html", "top.html"}));
}

// A chain of folders deeper than any path the system accepts, with a page at
// the bottom: chains short enough to name are made side by side and moved
// into one another, and moved apart again before the folder is removed.
class NestedChains {
 public:
  NestedChains(const TempFolder& temp, int levels)
      : temp_(temp),
        chains_((levels + chain_depth(temp)) / (chain_depth(temp) + 1)),
        depth_((levels + chains_ - 1) / chains_) {
    for (int i = 0; i < chains_; ++i) temp.folder(chain(i) + "/" + repeated("d/", depth_));
    temp.write(chain(chains_ - 1) + "/" + repeated("d/", depth_) + "x.html");
    for (int i = chains_ - 1; i > 0; --i) fs::rename(temp.at(chain(i)), slot(i - 1));
  }
  ~NestedChains() {
    std::error_code error;
    for (int i = 1; i < chains_; ++i) fs::rename(slot(i - 1), temp_.at(chain(i)), error);
  }
  NestedChains(const NestedChains&) = delete;
  NestedChains& operator=(const NestedChains&) = delete;

  // Folders from root's child down to the page's folder.
  int levels() const { return chains_ * (depth_ + 1); }

  // The page, joined name by name from root.
  NativePath page() const {
    NativePath path = platform::join_path(temp_.root(), NativePath(chain(0)));
    for (int level = 1; level < levels(); ++level) {
      path = platform::join_path(path, NativePath(level % (depth_ + 1) == 0 ? "n" : "d"));
    }
    return platform::join_path(path, NativePath("x.html"));
  }

 private:
  static std::string chain(int i) { return "c" + std::to_string(i); }
  // Where chain i + 1 is kept: below the last folder of chain i.
  NativePath slot(int i) const { return temp_.at(chain(i) + "/" + repeated("d/", depth_) + "n"); }

  const TempFolder& temp_;
  const int chains_;
  const int depth_;
};

TEST(FindHtmlFiles, DeeperThanThePathLimitEndsWithAMessage) {
  if (under_wine()) GTEST_SKIP() << "Wine: five thousand levels would take it far too long";
  TempFolder temp;
  const NestedChains tree(temp, 5000);
  ASSERT_GE(tree.levels(), 5000);
  // Where the system accepts paths this long the page is found; elsewhere the
  // walk reaches a folder whose type cannot be read.
  if (platform::file_type(tree.page()).ok()) {
    const auto found = find_html_files(temp.root());
    ASSERT_TRUE(found.ok()) << found.message();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found.value()[0].path, tree.page());
  } else {
    EXPECT_EQ(files_of(find_html_files(temp.root())), kNotHtmlTarget);
  }
}

}  // namespace
}  // namespace vs
