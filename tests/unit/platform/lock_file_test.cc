// Lock files and file stamps as every build must show them.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/unit/platform/platform_test_support.h"

namespace vs::platform {
namespace {

using test::error_tail;
using test::TempFolder;

std::unique_ptr<LockFile> open_or_fail(const NativePath& path) {
  OsResult<std::unique_ptr<LockFile>> opened = open_lock_file(path);
  EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().text);
  return opened.ok() ? std::move(opened.value()) : nullptr;
}

LockFile::Attempt attempt(LockFile& lock) {
  OsResult<LockFile::Attempt> tried = lock.try_lock();
  EXPECT_TRUE(tried.ok()) << (tried.ok() ? "" : tried.error().text);
  return tried.ok() ? tried.value() : LockFile::Attempt::kUnsupported;
}

// Two opens of one lock file, as two processes would hold them: one holder
// at a time, and the lock goes with the holder's file.
TEST(LockFile, OneHolderAtATimeUntilItsFileCloses) {
  TempFolder folder;
  const NativePath path = folder / "settings.json.lock";
  std::unique_ptr<LockFile> first = open_or_fail(path);
  std::unique_ptr<LockFile> second = open_or_fail(path);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(attempt(*first), LockFile::Attempt::kLocked);
  EXPECT_EQ(attempt(*second), LockFile::Attempt::kBusy);
  EXPECT_EQ(attempt(*second), LockFile::Attempt::kBusy);
  first.reset();
  EXPECT_EQ(attempt(*second), LockFile::Attempt::kLocked);
  EXPECT_TRUE(test::exists(path));
  EXPECT_EQ(test::read_bytes(path), "");
}

// The lock file is created when missing and otherwise opened as it is:
// never truncated, written or removed.
TEST(LockFile, AnExistingFileIsKeptAsItIs) {
  TempFolder folder;
  const NativePath path = folder / "settings.json.lock";
  test::write_bytes(path, "left by someone");
  {
    std::unique_ptr<LockFile> lock = open_or_fail(path);
    ASSERT_TRUE(lock);
    EXPECT_EQ(attempt(*lock), LockFile::Attempt::kLocked);
  }
  EXPECT_EQ(test::read_bytes(path), "left by someone");
}

TEST(LockFile, AFolderAtTheNameIsRefused) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "settings.json.lock");
  OsResult<std::unique_ptr<LockFile>> opened = open_lock_file(folder / "settings.json.lock");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(error_tail(opened.error().text), error_tail(test::kFolderReadError));
}

OsResult<std::optional<FileStamp>> stamp_of(const NativePath& path) { return file_stamp(path); }

TEST(FileStamp, NothingThereIsItsOwnOutcome) {
  TempFolder folder;
  for (const char* name : {"missing.json", "missing-folder/settings.json"}) {
    SCOPED_TRACE(name);
    OsResult<std::optional<FileStamp>> stamp = stamp_of(folder / name);
    ASSERT_TRUE(stamp.ok()) << stamp.error().text;
    EXPECT_FALSE(stamp.value().has_value());
  }
}

// Every way another program changes the file gives a new stamp; looking
// again at an unchanged file gives the same one.
TEST(FileStamp, ChangesWithTheFile) {
  TempFolder folder;
  const NativePath path = folder / "settings.json";
  test::write_bytes(path, "first");
  auto stamp = [&] {
    OsResult<std::optional<FileStamp>> taken = stamp_of(path);
    EXPECT_TRUE(taken.ok() && taken.value().has_value());
    return taken.ok() && taken.value() ? *taken.value() : FileStamp{};
  };
  const FileStamp first = stamp();
  EXPECT_EQ(stamp(), first);

  test::write_bytes(path, "first, longer");  // edited in place
  const FileStamp edited = stamp();
  EXPECT_NE(edited, first);

  test::write_bytes(folder / "other", "first, longer");  // same size, renamed into place
  ASSERT_TRUE(replace_by_rename(folder / "other", path).ok());
  EXPECT_NE(stamp(), edited);
}

}  // namespace
}  // namespace vs::platform
