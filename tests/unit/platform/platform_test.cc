// The platform interface as every build must show it. Expectations that
// differ between systems live in platform_posix_test.cc and
// platform_win32_test.cc.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/platform/platform_test_support.h"

namespace vs::platform {
namespace {

using test::error_tail;
using test::TempFolder;

// The cases below pass kLimit + 1 as the maximum: getting that many bytes back tells a caller that
// the file is over the limit, without reading the rest.
constexpr std::size_t kLimit = 1048576;

// Every byte value in turn, so that a text-mode read (CR LF, Ctrl+Z, NUL)
// or a reordering shows.
std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Values run from 0 to 250 and start over. As 251 shares no factor with a power of two, blocks
  // of such a size differ: byte 4096 holds 80, not 0, so a swapped or repeated block shows.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// A file longer than the maximum is cut, not refused: 1048578 bytes read with a maximum of 1048577
// give 1048577. An empty file is a success with an empty string.
TEST(ReadFile, ReadsTheWholeFileUpToTheLimit) {
  TempFolder folder;
  struct Case {
    std::size_t file_size;
    std::size_t max_bytes;
    std::size_t expected;
  } cases[] = {
      {0, kLimit + 1, 0},
      {kLimit, kLimit + 1, kLimit},
      {kLimit + 1, kLimit + 1, kLimit + 1},
      {kLimit + 2, kLimit + 1, kLimit + 1},
      {3 * kLimit, kLimit + 1, kLimit + 1},
      {300, 256, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("file of " + std::to_string(c.file_size) + " bytes, limit " +
                 std::to_string(c.max_bytes));
    // The cases share one name; write_bytes truncates, so the 300-byte case keeps nothing of the
    // three-megabyte one before it.
    const NativePath path = folder / "data.bin";
    const std::string content = pattern_bytes(c.file_size);
    test::write_bytes(path, content);
    for (FinalLink final_link : {FinalLink::kFollow, FinalLink::kRefuse}) {
      OsResult<std::string> read = read_file(path, c.max_bytes, final_link);
      ASSERT_TRUE(read.ok()) << read.error().text;
      EXPECT_EQ(read.value().size(), c.expected);
      // Compared inside EXPECT_TRUE so that a mismatch doesn't print a megabyte of binary data;
      // the size check above gives the readable clue.
      EXPECT_TRUE(read.value() == content.substr(0, c.expected));
    }
  }
}

TEST(ReadFile, FailuresCarryTheSystemTextAndCode) {
  TempFolder folder;
  ASSERT_TRUE(platform::create_directories(folder / "sub").ok());
  // Code 2 means a missing file on POSIX and on Windows alike. The last path is built with an
  // explicit length to keep its NUL: cut there, it would name the existing folder "sub" and fail
  // with the folder's code instead.
  struct Case {
    const char* what;
    NativePath path;
    int code;
  } cases[] = {
      {"missing file", folder / "missing.json", 2},
      {"a folder", folder / "sub", test::kFolderReadError},
      {"a path holding U+0000", folder / std::string("sub\0x", 5), 2},
  };
  for (const Case& c : cases) {
    for (FinalLink final_link : {FinalLink::kFollow, FinalLink::kRefuse}) {
      SCOPED_TRACE(std::string(c.what) + (final_link == FinalLink::kRefuse ? ", final link refused" : ""));
      OsResult<std::string> read = read_file(c.path, kLimit, final_link);
      ASSERT_FALSE(read.ok());
      const std::string& text = read.error().text;
      EXPECT_EQ(error_tail(text), error_tail(c.code));
      // The system's message comes first, without its line break.
      EXPECT_GT(text.size(), error_tail(c.code).size());
      EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
  }
}

TEST(CreateNewFile, ReplacesWhateverHeldTheName) {
  TempFolder folder;
  const NativePath path = folder / ".velmora-settings-1.tmp";
  // The stale content is longer than what follows, so a file reused without truncation would keep
  // a visible tail.
  test::write_bytes(path, "a stale file, longer than the new content");
  OsResult<std::unique_ptr<WritableFile>> file = create_new_file(path);
  ASSERT_TRUE(file.ok()) << file.error().text;
  EXPECT_EQ(test::read_bytes(path), "");
  // CR LF, a bare LF, 0x1A and NUL would each expose a text-mode write or a string cut short. The
  // NUL is appended separately because a plain literal ends at its first one.
  const std::string content = "{\r\n\"x\": \"\xC3\xA9\x1A\"}\n" + std::string(1, '\0');
  ASSERT_TRUE(file.value()->write_all(content).ok());
  ASSERT_TRUE(file.value()->sync().ok());
  ASSERT_TRUE(file.value()->close().ok());
  EXPECT_TRUE(file.value()->close().ok()) << "a second close does nothing";
  // Read back only after close, when the content must be complete.
  EXPECT_TRUE(test::read_bytes(path) == content);
}

TEST(ReplaceByRename, PutsTheNewContentInPlaceWhole) {
  for (bool destination_exists : {false, true}) {
    SCOPED_TRACE(destination_exists ? "destination exists" : "no destination");
    // A fresh folder for each round keeps the settings.json of one round out of the next.
    TempFolder folder;
    const NativePath from = folder / "new.tmp";
    const NativePath to = folder / "settings.json";
    test::write_bytes(from, "new");
    // The old content is longer, so copying over it without truncation would leave a tail.
    if (destination_exists) test::write_bytes(to, "old content that is longer");
    OsStatus moved = replace_by_rename(from, to);
    ASSERT_TRUE(moved.ok()) << moved.error().text;
    EXPECT_EQ(test::read_bytes(to), "new");
    // The source name is gone: this is a move, not a copy.
    EXPECT_FALSE(test::exists(from));
  }
}

// The destination must not be removed before the rename is known to work, or a missing source
// would cost the user the old file.
TEST(ReplaceByRename, AMissingSourceLeavesTheDestinationAlone) {
  TempFolder folder;
  const NativePath to = folder / "settings.json";
  test::write_bytes(to, "old");
  OsStatus moved = replace_by_rename(folder / "missing.tmp", to);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(error_tail(moved.error().text), error_tail(2));
  EXPECT_EQ(test::read_bytes(to), "old");
}

TEST(RemoveFile, RemovesAFileAndIgnoresAMissingOne) {
  TempFolder folder;
  const NativePath path = folder / "x.tmp";
  test::write_bytes(path, "x");
  remove_file(path);
  EXPECT_FALSE(test::exists(path));
  // The second call has nothing to delete and only has to return quietly.
  remove_file(path);
}

TEST(ListDirectory, ReportsEachEntryOnceWithItsType) {
  TempFolder folder;
  // An empty folder gives an empty list, so "." and ".." are not reported.
  EXPECT_EQ(test::sorted_listing(folder.path()), test::Listing{});
  test::write_bytes(folder / "index.html", "<p>x</p>");
  test::write_bytes(folder / "\xC3\x84rger \xE6\x97\xA5\xE6\x9C\xAC.txt", "");
  ASSERT_TRUE(platform::create_directories(folder / "sub").ok());
  // This file must not show up in the listing, which covers one level only.
  test::write_bytes(folder / "sub/inner.html", "");
  // The order is that of sorted_listing, by unsigned bytes: the name starting with C3 comes after
  // the ASCII names.
  const test::Listing expected = {
      {"index.html", false, false},
      {"sub", true, false},
      {"\xC3\x84rger \xE6\x97\xA5\xE6\x9C\xAC.txt", false, false},
  };
  EXPECT_EQ(test::sorted_listing(folder.path()), expected);
}

TEST(CreateDirectories, CreatesEveryMissingFolderAndAcceptsExistingOnes) {
  TempFolder folder;
  const NativePath deepest = folder / "a/b/c";
  ASSERT_TRUE(platform::create_directories(deepest).ok());
  for (const char* name : {"a", "a/b", "a/b/c"}) {
    OsResult<FileType> type = file_type(folder / name);
    ASSERT_TRUE(type.ok()) << name << ": " << type.error().text;
    EXPECT_EQ(type.value(), FileType::kDirectory) << name;
  }
  // A file inside the tree shows whether a repeated call leaves existing folders alone or makes
  // them anew.
  test::write_bytes(folder / "a/b/kept.txt", "kept");
  EXPECT_TRUE(platform::create_directories(deepest).ok());
  EXPECT_TRUE(platform::create_directories(folder / "a").ok());
  EXPECT_EQ(test::read_bytes(folder / "a/b/kept.txt"), "kept");
}

TEST(FileType, NamesFilesAndFoldersAndFailsForMissingOnes) {
  TempFolder folder;
  test::write_bytes(folder / "page.html", "");
  EXPECT_EQ(file_type(folder / "page.html").value(), FileType::kRegular);
  EXPECT_EQ(file_type(folder.path()).value(), FileType::kDirectory);
  // The length 11 counts nine characters, the NUL and the "x". Cut at the NUL, the name would
  // match the existing page.html and the call would wrongly succeed.
  for (const NativePath& missing : {folder / "missing", folder / std::string("page.html\0x", 11)}) {
    OsResult<FileType> type = file_type(missing);
    ASSERT_FALSE(type.ok()) << path_to_text(missing);
    // Only the last name is missing in these paths; on Windows a missing parent folder would give
    // 3 instead of 2.
    EXPECT_EQ(error_tail(type.error().text), error_tail(2)) << path_to_text(missing);
  }
}

TEST(CanonicalPath, GivesOnePathForEverySpellingOfAFolder) {
  TempFolder folder;
  // "sub" has to exist, because resolving "site/sub/.." on POSIX really walks through it.
  ASSERT_TRUE(platform::create_directories(folder / "site/sub").ok());
  OsResult<NativePath> expected = canonical_path(folder / "site");
  ASSERT_TRUE(expected.ok()) << expected.error().text;
  for (const char* spelling : {"site/sub/..", "site/./sub/../.", "site/sub/../../site"}) {
    OsResult<NativePath> canonical = canonical_path(folder / spelling);
    ASSERT_TRUE(canonical.ok()) << spelling << ": " << canonical.error().text;
    EXPECT_EQ(path_to_text(canonical.value()), path_to_text(expected.value())) << spelling;
  }
  // The canonical parent of a canonical path is the canonical path of the parent.
  std::optional<NativePath> parent = canonical_parent(canonical_path(folder / "site/sub").value());
  // Asserted before the dereference below, since the root of a file system has no parent.
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(path_to_text(*parent), path_to_text(expected.value()));
}

// An empty path is a failure and does not stand for the current folder. Codes are left out because
// only the failure itself is promised here.
TEST(CanonicalPath, FailsWhenNothingIsThere) {
  TempFolder folder;
  for (const NativePath& path :
       {folder / "missing", NativePath(), folder / std::string("x\0", 2)}) {
    OsResult<NativePath> canonical = canonical_path(path);
    EXPECT_FALSE(canonical.ok()) << path_to_text(path);
  }
}

// An empty value must come back as an empty path, not as no path, so that callers can tell "set to
// nothing" from "not set". The undefined case is last: set_environment has to remove what the
// earlier cases defined, which also leaves the process without the variable.
TEST(EnvironmentPath, AVariableDefinedEmptyIsDefined) {
  const char* name = "VS_PLATFORM_TEST_VARIABLE";
  struct Case {
    const char* value;  // nullptr: undefined
  } cases[] = {{"C:\\Users\\me\\AppData\\Local"}, {""}, {"/home/me/caf\xC3\xA9"}, {nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string("value \"") + c.value + "\"" : "undefined");
    test::set_environment(name, c.value);
    std::optional<NativePath> value = environment_path(name);
    ASSERT_EQ(value.has_value(), c.value != nullptr);
    if (c.value) {
      EXPECT_EQ(path_to_text(*value), c.value);
    }
  }
}

// The last text holds a character beyond U+FFFF, which takes a surrogate pair where paths are
// UTF-16, as on Windows; both halves must be joined again on the way back.
TEST(PathText, UnicodeSurvivesTheRoundTrip) {
  for (const char* text : {"", "settings.json", "caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC",
                           "\xF0\x9F\x98\x80.html"}) {
    EXPECT_EQ(path_to_text(path_from_text(text)), text);
  }
}

}  // namespace
}  // namespace vs::platform
