// POSIX only: symbolic links, the root "/", file names that are not UTF-8
// and permission bits.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "settings/project_folder.h"
#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::ScopedTempFolder;
using test_support::write_bytes;

class ResolveProjectFolderPosixTest : public ::testing::Test {
 protected:
  ResolveProjectFolderPosixTest() {
    std::filesystem::create_directories(folder_ / "site" / "sub");
    write_bytes(folder_ / "file.txt", "text");
  }
  // realpath(3) as the standard library computes it: an independent oracle.
  std::string canonical(const char* name) const {
    return std::filesystem::canonical(folder_ / name).string();
  }

  ScopedTempFolder folder_;
};

TEST_F(ResolveProjectFolderPosixTest, KeysAreRealPaths) {
  std::filesystem::create_directory_symlink(folder_ / "site", folder_ / "link-to-site");
  std::filesystem::create_directory_symlink("site/sub", folder_ / "relative-link");
  struct Case {
    std::string text;
    std::string key;
  };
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
  EXPECT_EQ(folder->key, root + "/caf\xEF\xBF\xBD");
  EXPECT_EQ(folder->path.native(), root + "/" + name);
  EXPECT_TRUE(std::filesystem::is_directory(folder->path));
}

// Runs `check` in a child process under an unprivileged user id when the
// tests run as root, where permission bits would not refuse anything. The
// child's exit status: 0 passed, 1 failed, 2 could not drop privileges.
int run_unprivileged(bool (*check)(const std::filesystem::path&), const std::filesystem::path& folder) {
  if (::geteuid() != 0) return check(folder) ? 0 : 1;
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(check(folder) ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
  return WEXITSTATUS(status);
}

bool unreadable_parent_is_not_found(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return false;  // the folder itself must be reachable
  Result<ProjectFolder> resolved = resolve_project_folder((folder / "site" / "sub").string());
  return !resolved.ok() && resolved.message() == "Project folder not found";
}

TEST_F(ResolveProjectFolderPosixTest, FolderBehindAnUnreadableFolderIsNotFound) {
  std::filesystem::permissions(folder_ / "site", std::filesystem::perms::none);
  const int status = run_unprivileged(unreadable_parent_is_not_found, folder_.path());
  std::filesystem::permissions(folder_ / "site", std::filesystem::perms::owner_all);
  if (status == 2) GTEST_SKIP() << "could not run the check without root privileges";
  EXPECT_EQ(status, 0) << "a folder behind one without access permission must give "
                          "\"Project folder not found\"";
}

}  // namespace
}  // namespace vs
