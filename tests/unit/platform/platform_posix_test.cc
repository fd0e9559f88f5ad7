// The platform interface on POSIX: "/" joins with no drive rule, keys are
// byte-exact, links are symbolic links, and errors carry errno values.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/unit/platform/platform_test_support.h"

namespace vs::platform {
namespace test {

// The shared header declares this constant extern, and that earlier declaration is what lets
// platform_test.cc link to a const defined here.
const int kFolderReadError = EISDIR;

// A null value needs its own branch because setenv must not be given one. The 1 tells setenv to
// overwrite, so one test case can replace the value of the case before it; an empty string leaves
// the variable defined.
void set_environment(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace test

namespace {

using test::error_tail;
using test::path_or_none;
using test::text_of;
using test::TempFolder;

// An empty base adds no slash, since "" + "settings.json" would otherwise become the absolute
// "/settings.json". Drive letters and backslashes are ordinary bytes here: "D:" gets a slash, and
// so does "cfg\".
TEST(JoinPath, UsesASlashUnlessTheBaseIsEmptyOrEndsInOne) {
  struct Case {
    const char* base;
    const char* component;
    const char* joined;
  } cases[] = {
      {"", "settings.json", "settings.json"},
      {"/home/me", "Velmora", "/home/me/Velmora"},
      {"/home/me/", "Velmora", "/home/me/Velmora"},
      {"/", "settings.json", "/settings.json"},
      {"D:", "settings.json", "D:/settings.json"},
      {"cfg\\", "settings.json", "cfg\\/settings.json"},
  };
  for (const Case& c : cases) {
    // Compares the native string, so a doubled or missing slash shows.
    EXPECT_EQ(join_path(NativePath(c.base), NativePath(c.component)).native(), c.joined)
        << "\"" << c.base << "\" + \"" << c.component << "\"";
  }
}

// The text alone decides, with no lookup on disk: "a/b/" gives "a/b", not "a". A bare name has an
// empty parent, which differs from having none, and "/settings.json" keeps the slash because its
// parent is the root.
TEST(ParentAsWritten, IsTheTextBeforeTheLastSlash) {
  struct Case {
    const char* path;
    const char* parent;  // nullptr: no parent
  } cases[] = {
      {"", nullptr},        {"/", nullptr},         {"//", nullptr},
      {"settings.json", ""}, {"D:settings.json", ""}, {"/settings.json", "/"},
      {"/a/b", "/a"},       {"a/b", "a"},           {"a/b/", "a/b"},
  };
  for (const Case& c : cases) {
    // text_of quotes a path, so an empty parent reads as two quotes and a missing one as none.
    EXPECT_EQ(text_of(parent_as_written(NativePath(c.path))), text_of(path_or_none(c.parent)))
        << "path \"" << c.path << "\"";
  }
}

// A loop that climbs by canonical_parent ends because the root has no parent: "/work/site",
// "/work", "/", then nothing.
TEST(CanonicalParent, StopsAtTheRoot) {
  struct Case {
    const char* path;
    const char* parent;  // nullptr: no parent
  } cases[] = {{"/work/site", "/work"}, {"/work", "/"}, {"/", nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(canonical_parent(NativePath(c.path))), text_of(path_or_none(c.parent)))
        << "path \"" << c.path << "\"";
  }
}

// The root "/" already ends in its slash, so one character goes from "/index.html", while "/site"
// takes six from "/site/index.html". The lone byte E9 is not valid UTF-8 and comes out as EF BF
// BD.
TEST(RelativeText, DropsTheRootAndItsSlash) {
  struct Case {
    const char* root;
    const char* path;
    const char* text;
  } cases[] = {
      {"/site", "/site", ""},
      {"/site", "/site/index.html", "index.html"},
      {"/site", "/site/a/b.html", "a/b.html"},
      {"/", "/index.html", "index.html"},
      {"/site", "/site/caf\xE9.html", "caf\xEF\xBF\xBD.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relative_text(NativePath(c.root), NativePath(c.path)), c.text) << c.path;
  }
}

// Neither letter case nor a trailing slash is forgiven, so both texts must already be in one form,
// such as the one canonical_path gives.
TEST(SameFolderText, IsByteExact) {
  EXPECT_TRUE(same_folder_text("/work/Site", "/work/Site"));
  EXPECT_FALSE(same_folder_text("/work/Site", "/work/site"));
  EXPECT_FALSE(same_folder_text("/work", "/work/"));
}

TEST(PathText, BytesThatAreNotUtf8BecomeTheReplacementCharacter) {
  // The literals are split because a hex escape swallows the hex digits after it, and "b" is one.
  EXPECT_EQ(path_to_text(NativePath("a\xFF" "b")), "a\xEF\xBF\xBD" "b");
  // These bytes would encode the surrogate U+D800, which UTF-8 forbids; the three bytes are
  // replaced one by one, giving three replacement characters.
  EXPECT_EQ(path_to_text(NativePath("\xED\xA0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Most checks compare the code alone, as the wording belongs to the system. A missing name gives
// ENOENT; a regular file used as a folder gives ENOTDIR.
TEST(FileOperations, FailWithTheSystemErrorCode) {
  TempFolder folder;
  test::write_bytes(folder / "file.txt", "x");
  EXPECT_EQ(error_tail(list_directory(folder / "missing").error().text), error_tail(ENOENT));
  EXPECT_EQ(error_tail(list_directory(folder / "file.txt").error().text), error_tail(ENOTDIR));
  EXPECT_EQ(error_tail(platform::create_directories(folder / "file.txt/sub").error().text), error_tail(ENOTDIR));
  EXPECT_EQ(error_tail(create_new_file(folder / "missing/x.tmp").error().text), error_tail(ENOENT));
  EXPECT_EQ(error_tail(file_type(folder / "missing/x").error().text), error_tail(ENOENT));
  EXPECT_EQ(read_file(folder / "missing", 16).error().text, "No such file or directory (os error 2)");
  // The failed attempt to make a folder below file.txt must leave the file as it was.
  EXPECT_EQ(test::read_bytes(folder / "file.txt"), "x");
}

// A blocking open of a FIFO waits until a writer appears, and none does here, so a regression
// would show as a hang rather than a failed expectation.
TEST(ReadFile, AFifoIsNeverOpenedForReading) {
  TempFolder folder;
  const NativePath fifo = folder / "page.html";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (FinalLink final_link : {FinalLink::kFollow, FinalLink::kRefuse}) {
    OsResult<std::string> read = read_file(fifo, 16, final_link);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().text, "Invalid argument (os error 22)");
  }
  // The type can be told without opening the FIFO, and it is neither a regular file nor a folder.
  EXPECT_EQ(file_type(fifo).value(), FileType::kOther);
}

TEST(SymbolicLink, AFinalLinkIsRefusedOnlyWhenAsked) {
  TempFolder folder;
  test::write_bytes(folder / "elsewhere.md", "secret");
  // symlink takes the target first and the new link second.
  ASSERT_EQ(symlink((folder / "elsewhere.md").c_str(), (folder / "AGENTS.md").c_str()), 0);
  OsResult<std::string> refused = read_file(folder / "AGENTS.md", 64, FinalLink::kRefuse);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(folder / "AGENTS.md", 64, FinalLink::kFollow).value(), "secret");
  // file_type looks through the link and reports what it points to.
  EXPECT_EQ(file_type(folder / "AGENTS.md").value(), FileType::kRegular);

  // create_new_file removes the link itself, never writing through it.
  OsResult<std::unique_ptr<WritableFile>> file = create_new_file(folder / "AGENTS.md");
  ASSERT_TRUE(file.ok()) << file.error().text;
  ASSERT_TRUE(file.value()->write_all("mine").ok());
  ASSERT_TRUE(file.value()->close().ok());
  EXPECT_EQ(test::read_bytes(folder / "elsewhere.md"), "secret");
  // Reading with kRefuse succeeds only because the name now holds a regular file instead of the
  // link.
  EXPECT_EQ(read_file(folder / "AGENTS.md", 64, FinalLink::kRefuse).value(), "mine");
}

TEST(SymbolicLink, IsListedAsALinkAndResolvedByCanonicalPath) {
  TempFolder folder;
  ASSERT_TRUE(platform::create_directories(folder / "target").ok());
  ASSERT_EQ(symlink((folder / "target").c_str(), (folder / "link").c_str()), 0);
  // A link to a folder is listed as a link and not as a directory, unlike on Windows, where both
  // flags are set.
  const test::Listing expected = {{"link", false, true}, {"target", true, false}};
  EXPECT_EQ(test::sorted_listing(folder.path()), expected);
  EXPECT_EQ(file_type(folder / "link").value(), FileType::kDirectory);
  // Both sides are resolved because the temporary folder itself may lie behind a link.
  EXPECT_EQ(canonical_path(folder / "link").value(), canonical_path(folder / "target").value());
}

// rename() goes by the permissions of the folder, not by the mode of the file it replaces, so the
// refusal has to come from a check that replace_by_rename makes itself.
TEST(ReplaceByRename, AReadOnlyDestinationIsRefusedAndKept) {
  TempFolder folder;
  const NativePath from = folder / "new.tmp";
  const NativePath to = folder / "settings.json";
  test::write_bytes(from, "new");
  test::write_bytes(to, "old");
  ASSERT_EQ(chmod(to.c_str(), 0444), 0);
  OsStatus moved = replace_by_rename(from, to);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().text, "Permission denied (os error 13)");
  EXPECT_EQ(test::read_bytes(to), "old");
}

TEST(CanonicalPath, IsAbsoluteWithoutATrailingSlash) {
  TempFolder folder;
  ASSERT_TRUE(platform::create_directories(folder / "site").ok());
  // The trailing slash is passed on purpose: it must be gone from the result.
  const std::string canonical = canonical_path(folder / "site/").value().native();
  EXPECT_EQ(canonical.front(), '/');
  EXPECT_NE(canonical.back(), '/');
  // The root is the exception, since its slash is the whole path.
  EXPECT_EQ(canonical_path(NativePath("/")).value().native(), "/");
}

// The lone E9 becomes a replacement character in the text. The valid flag is what tells such an
// argument from one in which that character was really typed.
TEST(CommandLineArguments, KeepBytesAndMarkInvalidUtf8) {
  char program[] = "velmora-settings";
  char check[] = "check";
  char invalid[] = "caf\xE9";
  char* argv[] = {program, check, invalid, nullptr};
  const std::vector<Argument> arguments = command_line_arguments(3, argv);
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[1].text, "check");
  EXPECT_TRUE(arguments[1].valid);
  EXPECT_EQ(arguments[2].text, "caf\xEF\xBF\xBD");
  EXPECT_FALSE(arguments[2].valid);
}

}  // namespace
}  // namespace vs::platform
