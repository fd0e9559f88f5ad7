// Lock files and file stamps where POSIX can show more: links, a component
// that is not a folder, and access refused.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tests/support/unprivileged_posix.h"
#include "tests/unit/platform/platform_test_support.h"

namespace vs::platform {
namespace {

using test::TempFolder;

// A link at the lock file's name is never followed, whether it leads to a
// file (which must not be locked or created through) or nowhere.
TEST(LockFile, ALinkAtTheNameIsRefused) {
  TempFolder folder;
  test::write_bytes(folder / "victim", "precious");
  const NativePath link = folder / "settings.json.lock";
  for (const char* target : {"victim", "nowhere"}) {
    SCOPED_TRACE(target);
    std::filesystem::create_symlink(folder / target, link);
    OsResult<std::unique_ptr<LockFile>> opened = open_lock_file(link);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().text, "Too many levels of symbolic links (os error 40)");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::filesystem::remove(link);
  }
  EXPECT_EQ(test::read_bytes(folder / "victim"), "precious");
  EXPECT_FALSE(test::exists(folder / "nowhere"));
}

TEST(FileStamp, ADanglingLinkHasAStampOfItsOwnOnly) {
  TempFolder folder;
  std::filesystem::create_symlink(folder / "nowhere", folder / "AGENTS.md");
  OsResult<std::optional<FileStamp>> own = file_stamp(folder / "AGENTS.md", FinalLink::kRefuse);
  ASSERT_TRUE(own.ok()) << own.error().text;
  EXPECT_TRUE(own.value().has_value());
  OsResult<std::optional<FileStamp>> followed = file_stamp(folder / "AGENTS.md");
  ASSERT_TRUE(followed.ok()) << followed.error().text;
  EXPECT_FALSE(followed.value().has_value());
}

TEST(FileStamp, BelowAFileIsNotFound) {
  TempFolder folder;
  test::write_bytes(folder / "plain", "x");
  OsResult<std::optional<FileStamp>> stamp = file_stamp(folder / "plain/settings.json");
  ASSERT_TRUE(stamp.ok()) << stamp.error().text;
  EXPECT_FALSE(stamp.value().has_value());
}

// Only "not found" means missing: any other failure to look at the path
// must not, or a save would replace the user's file with an empty document.
TEST(FileStamp, OtherFailuresAreNotMissing) {
  TempFolder folder;
  std::filesystem::create_directory_symlink(folder / "loop", folder / "loop");
  const struct {
    NativePath path;
    const char* text;
  } cases[] = {
      {folder / std::string(300, 'a'), "File name too long (os error 36)"},
      {folder / "loop/settings.json", "Too many levels of symbolic links (os error 40)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OsResult<std::optional<FileStamp>> stamp = file_stamp(c.path);
    ASSERT_FALSE(stamp.ok());
    EXPECT_EQ(stamp.error().text, c.text);
  }
}

// Permission bits refuse nothing to root, who runs CI: the look-up runs as
// the user nobody.
TEST(FileStamp, AccessRefusedIsAFailureNotMissing) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "locked");
  test::write_bytes(folder / "locked/settings.json", "{}");
  ASSERT_EQ(::chmod((folder / "locked").c_str(), 0), 0);
  const test_support::UnprivilegedOutcome outcome = test_support::run_unprivileged([&]() -> std::string {
    struct stat parent;
    if (::stat((folder / "locked").c_str(), &parent) != 0) {
      return "the temporary folder cannot be searched: the test cannot show the refusal";
    }
    OsResult<std::optional<FileStamp>> stamp = file_stamp(folder / "locked/settings.json");
    if (stamp.ok()) return stamp.value() ? "the file was stamped" : "the file was taken as missing";
    if (stamp.error().text != "Permission denied (os error 13)") return "the message was " + stamp.error().text;
    return "";
  });
  ::chmod((folder / "locked").c_str(), 0755);
  ASSERT_TRUE(outcome.ran) << outcome.failure;
  EXPECT_EQ(outcome.failure, "");
}

}  // namespace
}  // namespace vs::platform
