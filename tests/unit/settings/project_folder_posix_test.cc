// POSIX only: symbolic links, the root "/", file names that are not UTF-8
// and permission bits.

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "settings/project_folder.h"
#include "tests/support/unprivileged_posix.h"
#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::ScopedTempFolder;
using test_support::write_bytes;

// Each test starts with the folder site/sub and the file file.txt, and adds the links it needs.
class ResolveProjectFolderPosixTest : public ::testing::Test {
 protected:
  ResolveProjectFolderPosixTest() {
    std::filesystem::create_directories(folder_ / "site" / "sub");
    write_bytes(folder_ / "file.txt", "text");
  }
  // realpath(3) as the standard library computes it: an independent oracle.
  std::string canonical(const char* name) const {
    // Expected keys cannot be built from folder_ alone, because the temporary folder's own path
    // may lead through a link. canonical throws when the name does not exist, so it suits existing
    // entries only.
    return std::filesystem::canonical(folder_ / name).string();
  }

  ScopedTempFolder folder_;
};

TEST_F(ResolveProjectFolderPosixTest, KeysAreRealPaths) {
  std::filesystem::create_directory_symlink(folder_ / "site", folder_ / "link-to-site");
  // A relative target is read from the folder that holds the link, not from the current folder, so
  // this leads to site/sub.
  std::filesystem::create_directory_symlink("site/sub", folder_ / "relative-link");
  struct Case {
    std::string text;
    std::string key;
  };
  // Every spelling of a folder must give the same key, or one project would have several entries.
  // For link-to-site/sub/.. the link leads to site, sub goes down and .. comes back to site. The
  // parent of the root is the root.
  const Case cases[] = {
      {(folder_ / "site").string(), canonical("site")},
      {(folder_ / "link-to-site").string(), canonical("site")},
      {(folder_ / "link-to-site/").string(), canonical("site")},
      {(folder_ / "link-to-site/sub/..").string(), canonical("site")},
      {(folder_ / "relative-link").string(), canonical("site/sub")},
      {"/", "/"},
      {"//", "/"},
      {"/.", "/"},
      {"/..", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("projectPath: " + c.text);
    Result<ProjectFolder> folder = resolve_project_folder(c.text);
    ASSERT_TRUE(folder.ok()) << folder.message();
    EXPECT_EQ(folder->key, c.key);
    // Path and key agree here because these names are valid UTF-8.
    EXPECT_EQ(folder->path.native(), c.key);
  }
}

TEST_F(ResolveProjectFolderPosixTest, LinksAndNonFoldersFail) {
  std::filesystem::create_symlink(folder_ / "file.txt", folder_ / "link-to-file");
  std::filesystem::create_symlink(folder_ / "gone", folder_ / "dangling");
  struct Case {
    std::string text;
    std::string message;
  };
  // "Choose a project folder" is for a path that exists but is not a folder, directly or through a
  // link. With a slash or a name after file.txt the path itself cannot be resolved, so it counts
  // as not found, as does a link to nothing.
  const Case cases[] = {
      {(folder_ / "link-to-file").string(), "Choose a project folder"},
      {(folder_ / "file.txt/").string(), "Project folder not found"},
      {(folder_ / "file.txt/sub").string(), "Project folder not found"},
      {(folder_ / "dangling").string(), "Project folder not found"},
      {"/dev/null", "Choose a project folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("projectPath: " + c.text);
    Result<ProjectFolder> folder = resolve_project_folder(c.text);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.message(), c.message);
  }
}

// The key is display text; the path keeps the real bytes for file work.
TEST_F(ResolveProjectFolderPosixTest, NameThatIsNotUtf8KeepsItsRealPath) {
  const std::string name = "caf\xE9";
  std::filesystem::create_directory(folder_.path() / name);
  Result<ProjectFolder> folder = resolve_project_folder((folder_.path() / name).string());
  ASSERT_TRUE(folder.ok()) << folder.message();
  const std::string root = std::filesystem::canonical(folder_.path()).string();
  // The single byte E9 becomes the three bytes of U+FFFD in the key, so the key cannot be used to
  // open this folder.
  EXPECT_EQ(folder->key, root + "/caf\xEF\xBF\xBD");
  EXPECT_EQ(folder->path.native(), root + "/" + name);
  EXPECT_TRUE(std::filesystem::is_directory(folder->path));
}

// Returns an empty string on success and otherwise says what went wrong.
std::string unreadable_parent_is_not_found(const std::filesystem::path& folder) {
  std::error_code error;
  // Without this check an unreachable test folder would give the same "not found" message, and the
  // test would pass for the wrong reason.
  if (!std::filesystem::exists(folder, error)) return "the test folder itself is not reachable";
  Result<ProjectFolder> resolved = resolve_project_folder((folder / "site" / "sub").string());
  if (resolved.ok()) return "resolved to " + resolved->key;
  return resolved.message() == "Project folder not found" ? "" : "failed with " + resolved.message();
}

TEST_F(ResolveProjectFolderPosixTest, FolderBehindAnUnreadableFolderIsNotFound) {
  // Without search permission on site, nothing below it can be reached, though sub still exists.
  std::filesystem::permissions(folder_ / "site", std::filesystem::perms::none);
  // Root is not held back by permission bits, so the check has to run without privileges.
  const test_support::UnprivilegedOutcome outcome =
      test_support::run_unprivileged([&] { return unreadable_parent_is_not_found(folder_.path()); });
  // Restored before the assertions, as a failing ASSERT_TRUE leaves the test at once and the
  // closed folder could then block the cleanup.
  std::filesystem::permissions(folder_ / "site", std::filesystem::perms::owner_all);
  // Keeps a check that could not be run apart from one that ran and failed.
  ASSERT_TRUE(outcome.ran) << outcome.failure;
  EXPECT_EQ(outcome.failure, "") << "a folder behind one without access permission must give "
                                    "\"Project folder not found\"";
}

}  // namespace
}  // namespace vs
