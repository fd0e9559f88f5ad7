#include "copycheck/path_glob.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vs {
namespace {

struct GlobCase {
  const char* glob;
  const char* path;
  bool exact;   // matches when names compare exactly
  bool folded;  // matches when case is ignored
};

TEST(PathGlob, MatchesWholePathsBySegment) {
  const GlobCase cases[] = {
      // Literal names, whole path only.
      {"index.html", "index.html", true, true},
      {"index.html", "blog/index.html", false, false},
      {"blog", "blog", true, true},
      {"blog", "blog/a.html", false, false},
      {"blog/a.html", "blog/a.html", true, true},
      // "*" and "?" stay within one name.
      {"*.html", "index.html", true, true},
      {"*.html", "blog/index.html", false, false},
      {"blog/*", "blog/a.html", true, true},
      {"blog/*", "blog/x/a.html", false, false},
      {"*", "a", true, true},
      {"*", ".hidden", true, true},
      {"a*b*c", "abc", true, true},
      {"a*b*c", "aXbYbZc", true, true},
      {"a*b*c", "aXbYc-", false, false},
      {"?.html", "a.html", true, true},
      {"?.html", "ab.html", false, false},
      {"?.html", ".html", false, false},
      {"?.html", "\xc3\xa9.html", true, true},  // one code point, two bytes
      {"draft-??", "draft-01", true, true},
      // "**" crosses names, none included.
      {"**", "a", true, true},
      {"**", "a/b/c.html", true, true},
      {"**/a.html", "a.html", true, true},
      {"**/a.html", "x/y/a.html", true, true},
      {"**/a.html", "x/y/ba.html", false, false},
      {"api/**", "api", true, true},
      {"api/**", "api/v1/ref.html", true, true},
      {"api/**", "apis/ref.html", false, false},
      {"**/drafts/**", "blog/drafts/a.html", true, true},
      {"**/drafts/**", "drafts", true, true},
      {"**/drafts/**", "blog/draftsman/a.html", false, false},
      {"a/**/b", "a/b", true, true},
      {"a/**/b", "a/x/y/b", true, true},
      {"a/**/b", "a/x/y/c", false, false},
      {"**/**/x", "x", true, true},
      {"a**", "ab/c", false, false},  // "**" inside a name is "*"
      {"a**", "abc", true, true},
      // Empty segments are dropped.
      {"blog//a.html", "blog/a.html", true, true},
      {"/blog/", "blog", true, true},
      {"", "index.html", false, false},
      // A leading "./" names the checked folder itself.
      {"./api/**", "api/ref.html", true, true},
      {"./index.html", "index.html", true, true},
      {"././blog/*", "blog/a.html", true, true},
      {".//index.html", "index.html", true, true},
      {"./api/**", "x/api/ref.html", false, false},
      {".", "index.html", false, false},
      {"../index.html", "index.html", false, false},
      {"x/./a.html", "x/a.html", false, false},
      // Case follows the platform's names.
      {"API/**", "api/ref.html", false, true},
      {"*.HTML", "index.html", false, true},
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", false, true},  // "Été" / "éTÉ"
      // No escapes, no classes: these are ordinary characters.
      {"[ab].html", "[ab].html", true, true},
      {"[ab].html", "a.html", false, false},
      {"a\\b", "a\\b", true, true},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(PathGlob(c.glob, NameCase::kExact).matches(c.path), c.exact)
        << "glob \"" << c.glob << "\", path \"" << c.path << "\", exact";
    EXPECT_EQ(PathGlob(c.glob, NameCase::kIgnore).matches(c.path), c.folded)
        << "glob \"" << c.glob << "\", path \"" << c.path << "\", case ignored";
  }
}

TEST(PathGlob, FilterExcludesWhenAnyGlobMatches) {
  const PathFilter none;
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.excludes("a.html"));
  const PathFilter filter({"api/**", "*.draft.html", "nothing/matches/this"}, NameCase::kExact);
  EXPECT_FALSE(filter.empty());
  EXPECT_TRUE(filter.excludes("api/v1/ref.html"));
  EXPECT_TRUE(filter.excludes("post.draft.html"));
  EXPECT_FALSE(filter.excludes("blog/post.draft.html"));
  EXPECT_FALSE(filter.excludes("index.html"));
}

// Globs that make a backtracking matcher try every way of splitting the
// path among their wildcards: such a matcher would not finish these in the
// age of the universe, so the test would hang and be stopped by its time
// limit. The right answers show the shortcuts lose nothing.
TEST(PathGlob, PathologicalGlobsFinish) {
  std::string many_any;
  std::string deep_path;
  for (int i = 0; i < 200; ++i) {
    many_any += "**/";
    deep_path += "d/";
  }
  const std::string stars_in_name = std::string(60, '*') + "b";
  std::string alternating;
  for (int i = 0; i < 30; ++i) alternating += "*a";
  struct Slow {
    std::string glob;
    std::string path;
    bool matches;
  };
  const std::vector<Slow> cases = {
      {many_any + "x", deep_path + "y", false},
      {many_any + "x", deep_path + "x", true},
      {many_any + "*a*a*a*a*b", deep_path + std::string(200, 'a'), false},
      {stars_in_name, std::string(5000, 'a'), false},
      {alternating + "b", std::string(5000, 'a'), false},
      {alternating, std::string(5000, 'a'), true},
  };
  for (const Slow& c : cases) {
    EXPECT_EQ(PathGlob(c.glob, NameCase::kIgnore).matches(c.path), c.matches) << c.glob;
  }
}

}  // namespace
}  // namespace vs
