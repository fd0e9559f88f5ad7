// The platform interface on Windows: path rules with drives, roots and both
// separators, final paths, reparse points, error codes, the command line and
// the standard streams. The tests run under Wine as well; the cases Wine
// cannot show (links, junctions, read-only destinations) are skipped there.

#include "platform/platform.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/windows_error.h"
#include "tests/unit/platform/platform_test_support.h"

namespace vs::platform {
namespace test {

// Windows refuses to open a folder as an ordinary file, so the failure comes with the open and not
// with a read.
const int kFolderReadError = ERROR_ACCESS_DENIED;

// Uses the platform layer's own conversion from UTF-8 to UTF-16.
std::wstring wide(const char* text) { return path_from_text(text).native(); }

// A null value deletes the variable. The temporaries made by wide() live to the end of the full
// expression, so their pointers stay valid during the call. This changes the process's environment
// block, not the copy the C runtime keeps for getenv.
void set_environment(const char* name, const char* value) {
  SetEnvironmentVariableW(wide(name).c_str(), value ? wide(value).c_str() : nullptr);
}

}  // namespace test

namespace {

using test::error_tail;
using test::path_or_none;
using test::text_of;
using test::TempFolder;

// Wine's ntdll.dll exports wine_get_version, which Windows lacks. GetModuleHandleW takes no
// reference on the module, so there is nothing to release.
bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the
// test body. The reason must be a string literal, as it is joined to "Wine: " by the compiler.
#define SKIP_UNDER_WINE(reason)                          \
  do {                                                   \
    if (running_under_wine()) GTEST_SKIP() << "Wine: " reason; \
  } while (0)

// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null, so unique_ptr would hand
// it to the deleter; the check keeps it from being closed. For the same reason a failed Handle
// still tests as true, and callers compare get() with INVALID_HANDLE_VALUE.
struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// ---------------------------------------------------------------- paths

TEST(JoinPath, UsesABackslashUnlessTheBaseEndsInASeparatorOrIsABareDrive) {
  // A bare drive gets no separator because "D:settings.json" means the current folder of D, while
  // "D:\settings.json" means its root. "1:" is no drive, as 1 is not a letter, so it is joined
  // like any name. A slash at the end of the base counts as a separator, but one that has to be
  // added is a backslash.
  struct Case {
    const wchar_t* base;
    const wchar_t* component;
    const wchar_t* joined;
  } cases[] = {
      {L"", L"settings.json", L"settings.json"},
      {L"D:\\cfg", L"settings.json", L"D:\\cfg\\settings.json"},
      {L"D:\\cfg\\", L"settings.json", L"D:\\cfg\\settings.json"},
      {L"D:/cfg/", L"settings.json", L"D:/cfg/settings.json"},
      {L"D:/cfg", L"settings.json", L"D:/cfg\\settings.json"},
      {L"D:", L"settings.json", L"D:settings.json"},
      {L"d:", L"settings.json", L"d:settings.json"},
      {L"D:\\", L"settings.json", L"D:\\settings.json"},
      {L"1:", L"x", L"1:\\x"},
      {L"cfg", L"Velmora", L"cfg\\Velmora"},
      {L"\\\\?\\C:\\work\\site", L"AGENTS.md", L"\\\\?\\C:\\work\\site\\AGENTS.md"},
      {L"\\\\?\\C:\\", L"AGENTS.md", L"\\\\?\\C:\\AGENTS.md"},
  };
  for (const Case& c : cases) {
    // The native text is compared, so that a slash and a backslash count as different.
    const NativePath joined = join_path(NativePath(c.base), NativePath(c.component));
    EXPECT_EQ(joined.native(), c.joined) << path_to_text(NativePath(c.base)) << " + "
                                         << path_to_text(NativePath(c.component)) << " gave "
                                         << path_to_text(joined);
  }
}

TEST(ParentAsWritten, KeepsRootsAndDrivesAsTheyAreWritten) {
  // A root has no parent, and the parent of something directly below a root keeps the root's
  // separator: "C:\settings.json" gives "C:\", since "C:" alone would mean the drive's current
  // folder. The server and share together form one root, and a "\\?\" prefix belongs to the root
  // it introduces.
  struct Case {
    const wchar_t* path;
    const wchar_t* parent;  // nullptr: no parent
  } cases[] = {
      {L"", nullptr},
      {L"settings.json", L""},
      {L"D:", nullptr},
      {L"D:settings.json", L"D:"},
      {L"C:\\", nullptr},
      {L"C:/", nullptr},
      {L"C:\\settings.json", L"C:\\"},
      {L"C:/a/settings.json", L"C:/a"},
      {L"C:\\a\\b\\settings.json", L"C:\\a\\b"},
      {L"a\\b", L"a"},
      {L"\\", nullptr},
      {L"\\x", L"\\"},
      {L"\\\\?\\C:\\", nullptr},
      {L"\\\\?\\C:\\AGENTS.md", L"\\\\?\\C:\\"},
      {L"\\\\?\\C:\\work\\AGENTS.md", L"\\\\?\\C:\\work"},
      {L"\\\\server\\share", nullptr},
      {L"\\\\server\\share\\", nullptr},
      {L"\\\\server\\share\\x", L"\\\\server\\share\\"},
      {L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\"},
      {L"\\\\?\\UNC\\server\\share\\a\\x", L"\\\\?\\UNC\\server\\share\\a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(parent_as_written(NativePath(c.path))), text_of(path_or_none(c.parent)))
        << "path \"" << path_to_text(NativePath(c.path)) << "\"";
  }
}

TEST(CanonicalParent, StopsAtTheRootOfADriveOrShare) {
  // The root of a share keeps its closing backslash just as a drive's does, so climbing from
  // "docs" ends at exactly the text that has no parent.
  struct Case {
    const wchar_t* path;
    const wchar_t* parent;  // nullptr: no parent
  } cases[] = {
      {L"\\\\?\\C:\\work\\site", L"\\\\?\\C:\\work"},
      {L"\\\\?\\C:\\work", L"\\\\?\\C:\\"},
      {L"\\\\?\\C:\\", nullptr},
      {L"\\\\?\\UNC\\server\\share\\docs", L"\\\\?\\UNC\\server\\share\\"},
      {L"\\\\?\\UNC\\server\\share\\", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(canonical_parent(NativePath(c.path))), text_of(path_or_none(c.parent)))
        << "path \"" << path_to_text(NativePath(c.path)) << "\"";
  }
}

TEST(RelativeText, DropsTheRootAndItsSeparator) {
  // The root "\\?\C:\" already ends in its separator, so nothing more is dropped after it.
  // Backslashes in the rest stay as they are, and an unpaired surrogate turns into EF BF BD.
  struct Case {
    const wchar_t* root;
    const wchar_t* path;
    const char* text;
  } cases[] = {
      {L"\\\\?\\C:\\site", L"\\\\?\\C:\\site", ""},
      {L"\\\\?\\C:\\site", L"\\\\?\\C:\\site\\index.html", "index.html"},
      {L"\\\\?\\C:\\site", L"\\\\?\\C:\\site\\a\\b.html", "a\\b.html"},
      {L"\\\\?\\C:\\", L"\\\\?\\C:\\index.html", "index.html"},
      {L"\\\\?\\C:\\site", L"\\\\?\\C:\\site\\caf\u00e9.html", "caf\xC3\xA9.html"},
      {L"\\\\?\\C:\\site", L"\\\\?\\C:\\site\\\xD800.html", "\xEF\xBF\xBD.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relative_text(NativePath(c.root), NativePath(c.path)), c.text)
        << path_to_text(NativePath(c.path));
  }
}

TEST(SameFolderText, IgnoresOnlyAsciiLetterCase) {
  // The accented pair differs in case only, C3 89 against C3 A9, and still counts as two folders.
  // "@" (0x40) and "`" (0x60) are as far apart as "A" and "a", which catches a comparison that
  // folds by that bit without checking for letters. A shorter text that is merely a prefix does
  // not match.
  struct Case {
    const char* key;
    const char* folder;
    bool same;
  } cases[] = {
      {"\\\\?\\C:\\Work\\Site", "\\\\?\\C:\\Work\\Site", true},
      {"\\\\?\\C:\\Work\\Site", "\\\\?\\c:\\WORK\\site", true},
      {"\\\\?\\C:\\Work", "\\\\?\\C:\\Work\\", false},
      {"\\\\?\\C:\\Work", "\\\\?\\C:\\Wor", false},
      {"\\\\?\\C:\\\xC3\x89t\xC3\xA9", "\\\\?\\C:\\\xC3\xA9t\xC3\xA9", false},
      {"\\\\?\\C:\\a@", "\\\\?\\C:\\a`", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_folder_text(c.key, c.folder), c.same) << c.key << " vs " << c.folder;
  }
}

TEST(PathText, AnUnpairedSurrogateBecomesTheReplacementCharacter) {
  // The literal is split because "b" is a hex digit and would become part of the escape.
  EXPECT_EQ(path_to_text(NativePath(L"a\xD800" L"b")), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(path_to_text(NativePath(L"\xDC00")), "\xEF\xBF\xBD");
  // A proper pair is one character: 0x10000 + (0x3D << 10) + 0x200 is U+1F600, four bytes in
  // UTF-8.
  EXPECT_EQ(path_to_text(NativePath(L"\xD83D\xDE00")), "\xF0\x9F\x98\x80");
}

// ---------------------------------------------------------------- final paths

class CanonicalPathSpellings : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed. Windows does not remove a folder that is a
  // process's current directory, so the test must step out of it before TempFolder deletes it. An
  // empty string means that enter was never called.
  void TearDown() override {
    if (!saved_directory_.empty()) SetCurrentDirectoryW(saved_directory_.c_str());
  }
  // Saves the current directory, then changes to the given one. The inner call fills the enlarged
  // buffer and returns the length without the NUL, to which the outer resize cuts the string.
  // ASSERT_TRUE leaves only this function, so the caller has to check for a fatal failure itself.
  void enter(const NativePath& directory) {
    saved_directory_.resize(MAX_PATH * 4);
    saved_directory_.resize(GetCurrentDirectoryW(static_cast<DWORD>(saved_directory_.size()),
                                                 saved_directory_.data()));
    ASSERT_TRUE(SetCurrentDirectoryW(directory.c_str()));
  }

  TempFolder folder_;
  std::wstring saved_directory_;
};

// Works on its own copy and changes a to z only, so the result does not depend on a locale.
// Windows finds the same folder under either case.
std::wstring upper_ascii(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

TEST_F(CanonicalPathSpellings, AllGiveTheExtendedLengthPath) {
  ASSERT_TRUE(platform::create_directories(folder_ / "Site").ok());
  OsResult<NativePath> canonical = canonical_path(folder_ / "Site");
  ASSERT_TRUE(canonical.ok()) << canonical.error().text;
  const std::wstring expected = canonical.value().native();
  // With "\\?\C:\work" the first four characters are the prefix, the drive letter is at index 4
  // and ":\" follows at 5. The steps below cut the string at these places, hence the assertions.
  ASSERT_EQ(expected.substr(0, 4), L"\\\\?\\") << path_to_text(canonical.value());
  ASSERT_EQ(expected.substr(5, 2), L":\\") << path_to_text(canonical.value());
  ASSERT_NE(expected.back(), L'\\');

  // Dropping the four-character prefix leaves the everyday form "C:\...".
  const std::wstring drive_form = expected.substr(4);
  std::wstring slashes = drive_form;
  for (wchar_t& c : slashes) c = c == L'\\' ? L'/' : c;
  // The relative spellings need the folder above "Site" as the current directory. The wrapper
  // stops the test if enter failed, as they would otherwise be resolved against some other folder.
  ASSERT_NO_FATAL_FAILURE(enter(parent_as_written(NativePath(drive_form)).value()));
  const std::wstring spellings[] = {
      drive_form,
      slashes,
      upper_ascii(drive_form),
      drive_form + L"\\",
      slashes + L"/",
      expected,
      L"Site",
      L".\\Site\\",
      L"Site\\..\\Site",
      drive_form.substr(0, 2) + L"Site",  // drive-relative: the current folder of that drive
  };
  for (const std::wstring& spelling : spellings) {
    OsResult<NativePath> result = canonical_path(NativePath(spelling));
    ASSERT_TRUE(result.ok()) << path_to_text(NativePath(spelling)) << ": " << result.error().text;
    // Equality with the first result also covers letter case: the upper-case spelling must come
    // back with the case the folder was created with.
    EXPECT_EQ(path_to_text(result.value()), path_to_text(canonical.value()))
        << "spelled " << path_to_text(NativePath(spelling));
  }
}

// Without its backslash the root would turn into "C:", a drive-relative path. A lower-case drive
// letter and a forward slash lead to the same text.
TEST(CanonicalPath, TheRootOfADriveKeepsItsBackslash) {
  OsResult<NativePath> root = canonical_path(NativePath(L"C:\\"));
  ASSERT_TRUE(root.ok()) << root.error().text;
  EXPECT_EQ(path_to_text(root.value()), "\\\\?\\C:\\");
  EXPECT_EQ(path_to_text(canonical_path(NativePath(L"c:/")).value()), "\\\\?\\C:\\");
}

// ---------------------------------------------------------------- error codes

TEST(OsErrorText, KeepsTheSystemMessageWithItsFullStop) {
  TempFolder folder;
  OsResult<std::string> read = read_file(folder / "missing.json", 16);
  ASSERT_FALSE(read.ok());
  const std::string& text = read.error().text;
  // The full stop belongs to the system's message, which Windows ends with a line break; the break
  // must go and the full stop must stay.
  const std::string tail = ". (os error 2)";
  // Keeps the subtraction below from wrapping round, as both sizes are unsigned.
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

// Every system message stays on one line: no line break inside, no white
// space before " (os error N)".
TEST(OsErrorText, NoSystemMessageBreaksTheLine) {
  // Counts the codes that have a text of their own, so that the loop can't pass by finding none.
  int messages = 0;
  for (DWORD code = 0; code < 16000; ++code) {
    const std::string text = windows_error(code).text;
    const std::string tail = error_tail(static_cast<int>(code));
    // Guarantees at least one character before the tail, which makes message.back() below valid.
    ASSERT_GT(text.size(), tail.size());
    const std::string message = text.substr(0, text.size() - tail.size());
    // Codes for which the system has no text carry this fallback and are neither checked nor
    // counted.
    if (message == "Unknown error") continue;
    ++messages;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << code << ": " << text;
    // The tail brings its own leading space, so one left on the message would show up doubled.
    EXPECT_EQ(std::string(" \t").find(message.back()), std::string::npos) << code << ": " << text;
  }
  // A lower bound only, as the number of messages differs between systems; it fails if the lookup
  // stops working.
  EXPECT_GT(messages, 100);
}

TEST(FileOperations, FailWithTheSystemErrorCode) {
  TempFolder folder;
  test::write_bytes(folder / "file.txt", "x");
  // Code 3 is "path not found", against 2 for a missing file in an existing folder.
  EXPECT_EQ(error_tail(list_directory(folder / "missing").error().text), error_tail(3));
  // Only the presence of a code is checked: the first 11 characters are " (os error " whatever the
  // number, while a text without a code makes error_tail return something else.
  EXPECT_EQ(error_tail(list_directory(folder / "file.txt").error().text).substr(0, 11), " (os error ");
  // A file stands where the folder should go, which Windows reports as 183, "already exists",
  // where POSIX says ENOTDIR.
  EXPECT_EQ(error_tail(platform::create_directories(folder / "file.txt\\sub").error().text), error_tail(183));
  EXPECT_EQ(error_tail(create_new_file(folder / "missing\\x.tmp").error().text), error_tail(3));
  EXPECT_EQ(error_tail(file_type(folder / "missing\\x").error().text), error_tail(3));
  EXPECT_EQ(test::read_bytes(folder / "file.txt"), "x");
}

// NUL opens like a file and is at its end at once, so a plain read would pass it off as an empty
// file. It has to be refused by its type, as a FIFO is on POSIX.
TEST(ReadFile, ADeviceIsNeverRead) {
  OsResult<std::string> read = read_file(NativePath(L"NUL"), 16);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(error_tail(read.error().text), error_tail(ERROR_INVALID_PARAMETER));
}

// ---------------------------------------------------------------- reparse points

// Makes `junction` (a new folder) a junction to the absolute folder `target`.
bool make_junction(const NativePath& junction, const NativePath& target) {
  // A reparse point is set on a folder that already exists and is empty, so the folder is made
  // first; a name already taken makes the helper fail.
  if (!CreateDirectoryW(junction.c_str(), nullptr)) return false;
  // FILE_FLAG_BACKUP_SEMANTICS is required to open a folder at all, and
  // FILE_FLAG_OPEN_REPARSE_POINT makes the handle refer to the folder itself and not to a target.
  Handle handle(CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) return false;
  // The mount-point layout of a reparse buffer: substitute name "\??\C:\..."
  // and print name "C:\...", each followed by a NUL.
  const std::wstring substitute = L"\\??\\" + target.native();
  const std::wstring& print = target.native();
  // The vector starts zeroed, which supplies the NUL after each name and the reserved field
  // without writing them.
  std::vector<unsigned char> buffer(16 * 1024);
  // The tag takes bytes 0 to 3, the data length 4 and 5, and two reserved bytes follow. The four
  // name fields start at byte 8 and the names themselves at byte 16.
  auto* header = reinterpret_cast<DWORD*>(buffer.data());
  auto* fields = reinterpret_cast<USHORT*>(buffer.data() + 8);
  auto* names = reinterpret_cast<wchar_t*>(buffer.data() + 16);
  // Lengths are in bytes, not characters, and leave out the NUL.
  const USHORT substitute_bytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  const USHORT print_bytes = static_cast<USHORT>(print.size() * sizeof(wchar_t));
  header[0] = IO_REPARSE_TAG_MOUNT_POINT;
  fields[0] = 0;                                          // substitute name offset
  fields[1] = substitute_bytes;                           // substitute name length
  // The two extra bytes step over the NUL that ends the substitute name.
  fields[2] = static_cast<USHORT>(substitute_bytes + 2);  // print name offset
  fields[3] = print_bytes;                                // print name length
  substitute.copy(names, substitute.size());
  // Here the offset counts wchar_t, so + 1 skips the same NUL that + 2 bytes skipped above.
  print.copy(names + substitute.size() + 1, print.size());
  // Counts what follows the 8-byte header: the four fields, both names and their NULs. For the
  // target "C:\t" the substitute name has 16 bytes and the print name 8, so the print name starts
  // at offset 18, the data is 8 + 16 + 2 + 8 + 2 = 36 bytes long, and 44 bytes are sent in all.
  const USHORT data_bytes = static_cast<USHORT>(8 + substitute_bytes + 2 + print_bytes + 2);
  reinterpret_cast<USHORT*>(buffer.data() + 4)[0] = data_bytes;
  DWORD returned = 0;
  return DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), 8 + data_bytes,
                         nullptr, 0, &returned, nullptr) != 0;
}

// Takes the link first and the target second, the reverse of POSIX symlink. Windows keeps links to
// files and links to folders apart, so the caller must say which kind the target is.
bool make_symbolic_link(const NativePath& link, const NativePath& target, bool folder) {
  // Lets an ordinary user create links when Developer Mode is on; without it the call needs a
  // privilege.
  constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | kAllowUnprivileged;
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0;
}

TEST(Junction, IsListedAsALinkAndResolvedByCanonicalPath) {
  SKIP_UNDER_WINE("junctions cannot be made");
  TempFolder folder;
  ASSERT_TRUE(platform::create_directories(folder / "target").ok());
  test::write_bytes(folder / "target/page.html", "");
  const NativePath target = canonical_path(folder / "target").value();
  ASSERT_TRUE(make_junction(folder / "junction", NativePath(target.native().substr(4))))
      << GetLastError();
  // A junction is a folder and a link at once, so both flags are set.
  const test::Listing expected = {{"junction", true, true}, {"target", true, false}};
  EXPECT_EQ(test::sorted_listing(folder.path()), expected);
  EXPECT_EQ(file_type(folder / "junction").value(), FileType::kDirectory);
  EXPECT_EQ(path_to_text(canonical_path(folder / "junction").value()), path_to_text(target));
  // Removes the junction and leaves its target alone, so that the clean-up of the temporary folder
  // meets plain folders only.
  RemoveDirectoryW((folder / "junction").c_str());
}

TEST(SymbolicLink, AFinalLinkIsRefusedOnlyWhenAsked) {
  SKIP_UNDER_WINE("CreateSymbolicLinkW reports success and creates nothing");
  TempFolder folder;
  test::write_bytes(folder / "elsewhere.md", "secret");
  // Not being allowed to create links says nothing about the platform layer, so the test is
  // skipped, not failed.
  if (!make_symbolic_link(folder / "AGENTS.md", folder / "elsewhere.md", false)) {
    GTEST_SKIP() << "symbolic links need Developer Mode or the privilege (error " << GetLastError() << ")";
  }
  OsResult<std::string> refused = read_file(folder / "AGENTS.md", 64, FinalLink::kRefuse);
  ASSERT_FALSE(refused.ok());
  // Plays the part that ELOOP has on POSIX: the file exists, but its final link is not followed.
  EXPECT_EQ(error_tail(refused.error().text), error_tail(ERROR_CANT_ACCESS_FILE));
  EXPECT_EQ(read_file(folder / "AGENTS.md", 64, FinalLink::kFollow).value(), "secret");
  EXPECT_EQ(file_type(folder / "AGENTS.md").value(), FileType::kRegular);

  // create_new_file removes the link itself, never writing through it.
  OsResult<std::unique_ptr<WritableFile>> file = create_new_file(folder / "AGENTS.md");
  ASSERT_TRUE(file.ok()) << file.error().text;
  ASSERT_TRUE(file.value()->write_all("mine").ok());
  ASSERT_TRUE(file.value()->close().ok());
  EXPECT_EQ(test::read_bytes(folder / "elsewhere.md"), "secret");
  // kRefuse succeeds now because the name holds a regular file of its own.
  EXPECT_EQ(read_file(folder / "AGENTS.md", 64, FinalLink::kRefuse).value(), "mine");
}

TEST(SymbolicLink, AFolderLinkIsListedAsALink) {
  SKIP_UNDER_WINE("CreateSymbolicLinkW reports success and creates nothing");
  TempFolder folder;
  ASSERT_TRUE(platform::create_directories(folder / "target").ok());
  if (!make_symbolic_link(folder / "link", folder / "target", true)) {
    GTEST_SKIP() << "symbolic links need Developer Mode or the privilege (error " << GetLastError() << ")";
  }
  // Both flags are set for a folder link, where the POSIX test expects the link flag alone.
  const test::Listing expected = {{"link", true, true}, {"target", true, false}};
  EXPECT_EQ(test::sorted_listing(folder.path()), expected);
  EXPECT_EQ(file_type(folder / "link").value(), FileType::kDirectory);
}

TEST(ReplaceByRename, AReadOnlyDestinationIsRefusedAndKept) {
  SKIP_UNDER_WINE("MoveFileExW replaces a read-only file");
  TempFolder folder;
  const NativePath from = folder / "new.tmp";
  const NativePath to = folder / "settings.json";
  test::write_bytes(from, "new");
  test::write_bytes(to, "old");
  ASSERT_TRUE(SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_READONLY));
  OsStatus moved = replace_by_rename(from, to);
  // Cleared before the first assertion that could end the test, because Windows refuses to delete
  // a read-only file and the temporary folder could not be cleaned up.
  SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(error_tail(moved.error().text), error_tail(ERROR_ACCESS_DENIED));
  EXPECT_EQ(test::read_bytes(to), "old");
}

// Opens `path` the way a reader that does not allow deletion does: while the
// handle is open, a rename onto the file is refused.
Handle hold_without_delete_sharing(const NativePath& path) {
  // FILE_SHARE_DELETE is left out on purpose: replacing a file by a rename needs delete access to
  // it, which this handle then denies to others.
  return Handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Another process's save or read holds the destination for a moment: the
// rename waits for it instead of failing, and gives up when it is held for
// good, leaving both files as they were.
TEST(ReplaceByRename, WaitsForADestinationHeldForAMomentButNotForGood) {
  TempFolder folder;
  const NativePath from = folder / "new.tmp";
  const NativePath to = folder / "settings.json";
  test::write_bytes(to, "old");
  test::write_bytes(from, "new");
  Handle held = hold_without_delete_sharing(to);
  ASSERT_NE(held.get(), INVALID_HANDLE_VALUE) << GetLastError();
  // Tries the bare system call first, to learn whether this system refuses at all and with which
  // code. That code is what replace_by_rename has to report later.
  const bool refused = !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
  // Must follow the call directly, before anything else can change the last error.
  const DWORD refusal = GetLastError();
  // The probe has then already moved the file, so the steps below would have no source left.
  if (!refused) GTEST_SKIP() << "this system renames onto a file held without delete sharing";
  ASSERT_TRUE(refusal == ERROR_SHARING_VIOLATION || refusal == ERROR_ACCESS_DENIED) << refusal;

  // The handle stays open during the whole call, so this returns only because the waiting has a
  // limit.
  const OsStatus held_for_good = replace_by_rename(from, to);
  ASSERT_FALSE(held_for_good.ok());
  EXPECT_EQ(error_tail(held_for_good.error().text), error_tail(static_cast<int>(refusal)));
  EXPECT_EQ(test::read_bytes(to), "old");
  EXPECT_EQ(test::read_bytes(from), "new");

  // Lets go after 100 milliseconds, while the main thread is already inside replace_by_rename; its
  // patience has to be longer than that.
  std::thread release([&held] {
    Sleep(100);
    held.reset();
  });
  const OsStatus moved = replace_by_rename(from, to);
  // Joined before the results are checked: destroying a thread that was not joined ends the
  // program, and the lambda refers to the local handle.
  release.join();
  EXPECT_TRUE(moved.ok()) << moved.error().text;
  EXPECT_EQ(test::read_bytes(to), "new");
  EXPECT_FALSE(test::exists(from));
}

// A virus scanner or an indexer holds a file open for a moment: reading it,
// and creating the temporary file where a stale one is still held (its
// deletion refused, or pending until the holder lets go), wait for it
// instead of failing. Held for good, they fail with the system's code.
TEST(TransientHold, ReadingAndCreatingWaitForAFileHeldForAMoment) {
  constexpr DWORD kNoSharing = 0;
  constexpr DWORD kSharingAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // The share mode decides how the holder gets in the way. Sharing nothing blocks a reader,
  // withholding delete sharing blocks the removal of the stale file, and sharing everything allows
  // the deletion but leaves it pending.
  struct Case {
    const char* name;
    DWORD share;    // how the holder shares the file
    bool create;    // create_new_file in its place, else read_file
    int held_error;  // the code when it is held for good
  } cases[] = {
      {"read, held without sharing", kNoSharing, false, ERROR_SHARING_VIOLATION},
      {"stale temporary file, held without delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE, true,
       ERROR_SHARING_VIOLATION},
      {"stale temporary file, deletion pending", kSharingAll, true, ERROR_ACCESS_DENIED},
  };
  // Boils both operations down to one string, "read " plus the content, "created" or the error
  // text, so that a single comparison covers success and failure.
  const auto attempt = [](const Case& c, const NativePath& path) -> std::string {
    if (!c.create) {
      OsResult<std::string> read = read_file(path, 64);
      return read.ok() ? "read " + read.value() : read.error().text;
    }
    OsResult<std::unique_ptr<WritableFile>> file = create_new_file(path);
    return file.ok() ? "created" : file.error().text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const NativePath path = folder / "settings.json";
    test::write_bytes(path, "old");
    Handle held(CreateFileW(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE) << GetLastError();
    // The deletion is accepted, but the name stays taken until the holder closes its handle, and
    // creating a file under it is refused with access denied until then.
    if (c.share == kSharingAll) {
      ASSERT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
    }

    // An unexpected success fails here too: "created" has no code, so error_tail returns a
    // different text.
    EXPECT_EQ(error_tail(attempt(c, path)), error_tail(c.held_error)) << "held for good";
    std::thread release([&held] {
      Sleep(100);
      held.reset();
    });
    // The second attempt starts with the file still held and must outlast the 100 milliseconds.
    const std::string outcome = attempt(c, path);
    release.join();
    // "read old" also shows that the content arrived whole after the wait.
    EXPECT_EQ(outcome, c.create ? "created" : "read old");
  }
}

// ---------------------------------------------------------------- child processes

// The child side of the tests below: this test program started again with
// one of these tests selected. Each writes to standard error, which the
// parent reads through a pipe (standard output carries the framework's text).

TEST(PlatformChild, DISABLED_WriteArguments) {
  // Called without an argv, yet expected to give the arguments that the parent passed: on Windows
  // they are taken from the process's own command line.
  for (const Argument& argument : command_line_arguments(0, nullptr)) {
    // One line per argument, with "+" for valid UTF-16 and "-" for text in which something was
    // replaced.
    ASSERT_TRUE(standard_error().write((argument.valid ? "+" : "-") + argument.text + "\n"));
  }
}

TEST(PlatformChild, DISABLED_EchoInput) {
  // The 25-byte JSON line, for example, takes at least four reads. Characters of several bytes can
  // be split between two reads, which must not matter.
  char buffer[7];  // small, so that the input arrives in several reads
  for (;;) {
    // A negative count is an error and zero is the end of the input, which comes when the parent
    // closes its end of the pipe.
    const std::ptrdiff_t count = standard_input().read(buffer, sizeof buffer);
    ASSERT_GE(count, 0) << "read error";
    if (count == 0) break;
    ASSERT_TRUE(standard_error().write(std::string_view(buffer, static_cast<std::size_t>(count))));
  }
}

// The exit code starts as a failure, so a run that never got as far as starting the child can't
// look like a success.
struct ChildRun {
  DWORD exit_code = 1;
  std::string error_output;
};

// Runs PlatformChild.DISABLED_<test> in a new process of this program with
// `arguments` appended to its command line and `input` on its standard input.
ChildRun run_child(const std::wstring& test, const std::wstring& arguments, std::string_view input) {
  ChildRun run;
  std::wstring program(MAX_PATH * 4, L'\0');
  // The call returns the length of the path, to which the oversized buffer is cut.
  program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
  // The quotes keep a program path with spaces in one piece. The child tests are disabled so that
  // a normal run passes them over, hence the switch that allows them and the filter that picks
  // one.
  std::wstring command_line = L"\"" + program + L"\" --gtest_also_run_disabled_tests" +
                              L" --gtest_filter=PlatformChild.DISABLED_" + test + L" " + arguments;

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Entries 0 and 1 are the read and write ends of the input pipe, 2 and 3 those of the error
  // pipe.
  HANDLE raw[4];
  if (!CreatePipe(&raw[0], &raw[1], &inherit, 0) || !CreatePipe(&raw[2], &raw[3], &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
    return run;
  }
  Handle input_read(raw[0]), input_write(raw[1]), error_read(raw[2]), error_write(raw[3]);
  // The parent's own ends must not be inherited: a child holding the write end of its own input
  // would never see that input end.
  SetHandleInformation(input_write.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(error_read.get(), HANDLE_FLAG_INHERIT, 0);
  // Swallows the framework's output. Sent to a pipe that nobody reads, it could fill the pipe and
  // stop the child.
  Handle null_output(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Makes the three handles below count; they also have to be inheritable, and the process must be
  // created with inheritance on.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_read.get();
  startup.hStdOutput = null_output.get();
  startup.hStdError = error_write.get();
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, so it is given the string's own buffer and not a
  // constant.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return run;
  }
  Handle process_handle(process.hProcess), thread_handle(process.hThread);
  // The parent drops its copies of the child's ends. As long as it held error_write itself, the
  // read loop below would never reach the end of the pipe.
  input_read.reset();
  error_write.reset();
  null_output.reset();

  DWORD written = 0;
  if (!input.empty()) {
    // The whole input goes out before any output is read, so it has to stay small: with both pipes
    // full, parent and child would wait for each other.
    WriteFile(input_write.get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  }
  // Closing the write end is the signal for end of input, without which EchoInput would go on
  // reading.
  input_write.reset();
  char buffer[4096];
  DWORD got = 0;
  // The loop ends when the child exits and its write end closes, which makes ReadFile fail.
  while (ReadFile(error_read.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    run.error_output.append(buffer, got);
  }
  // If the minute runs out, the exit code read next is that of a process still active, which is
  // not zero, and the caller's check fails.
  WaitForSingleObject(process_handle.get(), 60000);
  GetExitCodeProcess(process_handle.get(), &run.exit_code);
  return run;
}

TEST(CommandLineArguments, SplitByTheSystemRulesAndMarkUnpairedSurrogates) {
  // The child receives a\\\"b with three backslashes: before a quote each pair stands for one and
  // the odd one makes the quote literal, giving a\"b. Backslashes not followed by a quote, as in
  // c\d\, stay as they are. The empty pair of quotes is an argument of its own, and the unpaired
  // surrogate must arrive marked "-".
  const ChildRun run = run_child(
      L"WriteArguments", L"plain \"two words\" a\\\\\\\"b c\\d\\ caf\u00e9 \xD800x \"\" last", "");
  ASSERT_EQ(run.exit_code, 0u) << run.error_output;
  // The first three arguments are the program and the test selection.
  std::size_t start = 0;
  // Moves past three line ends; the check for npos keeps a short output from wrapping round to the
  // start.
  for (int line = 0; line < 3 && start != std::string::npos; ++line) {
    start = run.error_output.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  ASSERT_NE(start, std::string::npos) << run.error_output;
  EXPECT_EQ(run.error_output.substr(start),
            "+plain\n"
            "+two words\n"
            "+a\\\"b\n"
            "+c\\d\\\n"
            "+caf\xC3\xA9\n"
            "-\xEF\xBF\xBDx\n"
            "+\n"
            "+last\n");
}

TEST(StandardStreams, PipesCarryBytesUnchangedToTheEndOfInput) {
  using namespace std::string_literals;
  // The last input holds a NUL and needs the s suffix to keep what follows it. Its CR LF and 0x1A
  // would be altered or taken for the end by a text-mode stream, its invalid bytes by any
  // conversion, and it has no final line end.
  const std::string inputs[] = {
      "",
      "{\"jsonrpc\":\"2.0\",\"id\":1}\n",
      "crlf\r\nctrl-z\x1A kept\nnul\0 kept\n\xC3\xA9\xF0\x9F\x98\x80 \xFF\xFE not UTF-8\nno line end"s,
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE("input of " + std::to_string(input.size()) + " bytes");
    const ChildRun run = run_child(L"EchoInput", L"", input);
    EXPECT_EQ(run.exit_code, 0u);
    // Equality also shows that nothing else was written to standard error, by the framework or by
    // the layer.
    EXPECT_TRUE(run.error_output == input) << run.error_output;
  }
}

}  // namespace
}  // namespace vs::platform
