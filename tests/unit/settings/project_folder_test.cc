/*
 * Checks that resolve_project_folder maps different spellings of one folder to a single key and
 * answers unusable input with a fixed message. The fixture builds a small tree in a scoped
 * temporary folder and makes that folder current, so relative spellings resolve inside it.
 * Expected keys are joined onto the canonical form of the same root, and both tests run a table of
 * cases against them.
 */
#include "settings/project_folder.h"

#include <filesystem>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::ScopedCurrentFolder;
using test_support::ScopedTempFolder;
using test_support::write_bytes;

// root/site/sub, root/file.txt; the current folder is root.
class ResolveProjectFolderTest : public ::testing::Test {
 protected:
  ResolveProjectFolderTest() {
    std::filesystem::create_directories(folder_ / "site" / "sub");
    write_bytes(folder_ / "file.txt", "text");
    // The temporary folder may itself be reached through a symbolic link, so keys built from
    // folder_.path() as it stands could differ from resolved ones.
    auto root = platform::canonical_path(folder_.path());
    EXPECT_TRUE(root.ok());
    if (root.ok()) canonical_root_ = root.value();
  }
  // The expected key: the canonical root joined with `names`.
  std::string key_of(std::initializer_list<const char*> names) const {
    platform::NativePath path = canonical_root_;
    for (const char* name : names) path = platform::join_path(path, platform::path_from_text(name));
    return platform::path_to_text(path);
  }

  // Must stay above current_, which is built from it; destruction runs in reverse, so the old
  // current folder is back before this one is removed.
  ScopedTempFolder folder_;
  ScopedCurrentFolder current_{folder_.path()};
  platform::NativePath canonical_root_;
};

// However the folder is spelled, the key is the same text.
TEST_F(ResolveProjectFolderTest, EverySpellingGivesTheSameKey) {
  const std::string site = key_of({"site"});
  const std::string absolute = platform::path_to_text(folder_ / "site");
  struct Case {
    std::string text;
    std::string key;
  };
  const Case cases[] = {
      {"site", site},
      {"site/", site},
      {"./site", site},
      {"site/.", site},
      {"site/sub/..", site},
      {"site//sub/../", site},
      {absolute, site},
      {absolute + "/", site},
      {".", platform::path_to_text(canonical_root_)},
      {"site/sub", key_of({"site", "sub"})},
      {"site/sub/../sub", key_of({"site", "sub"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("projectPath: " + c.text);
    Result<ProjectFolder> folder = resolve_project_folder(c.text);
    // Stops at the first failure, because the checks below dereference the result.
    ASSERT_TRUE(folder.ok()) << folder.message();
    EXPECT_EQ(folder->key, c.key);
    EXPECT_EQ(platform::path_to_text(folder->path), c.key);
    EXPECT_TRUE(std::filesystem::is_directory(folder->path));
  }
}

TEST_F(ResolveProjectFolderTest, FailsWithTheExactMessage) {
  const std::string not_found = "Project folder not found";
  struct Case {
    std::string text;
    std::string message;
  };
  // The explicit lengths keep the NUL bytes: without the 5, the string would end at "site", an
  // existing folder.
  const Case cases[] = {
      {"", not_found},
      {"missing", not_found},
      {"missing/site", not_found},
      // A C call would see "site" and resolve the folder of that name.
      {std::string("site\0", 5), not_found},
      {std::string("site\0/sub", 9), not_found},
      {std::string("\0", 1), not_found},
      {"file.txt", "Choose a project folder"},
  };
  for (const Case& c : cases) {
    // The byte count tells "site\0" (5) from "site" (4) in the trace.
    SCOPED_TRACE(testing::Message() << "projectPath: \"" << c.text << "\" (" << c.text.size()
                                    << " bytes)");
    Result<ProjectFolder> folder = resolve_project_folder(c.text);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.message(), c.message);
  }
}

}  // namespace
}  // namespace vs
