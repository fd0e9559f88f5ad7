/*
 * Runs replace_file_atomically against real files in a temporary folder: the content must arrive
 * byte for byte, missing folders must be created, and a failure must return a message and leave
 * existing files alone. Tests of relative destinations first make that folder the current one.
 * Folder listings are compared as a whole, so a leftover file under any name fails the test.
 */
#include "settings/atomic_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::folder_listing;
using test_support::read_bytes;
using test_support::ScopedCurrentFolder;
using test_support::ScopedTempFolder;
using test_support::write_bytes;

class ReplaceFileAtomicallyTest : public ::testing::Test {
 protected:
  // The name stays the same within the process, which lets a test plant a file exactly where the
  // save will put its own.
  std::string temporary_name() const { return temporary_file_name().string(); }

  ScopedTempFolder folder_;
};

// With the process id in the name, two processes saving into the same folder at once do not share
// a temporary file.
TEST_F(ReplaceFileAtomicallyTest, TemporaryNameCarriesTheProcessId) {
  EXPECT_EQ(temporary_name(),
            ".velmora-settings-" + std::to_string(platform::process_id()) + ".tmp");
}

// Each case leaves exactly the destination in its folder.
TEST_F(ReplaceFileAtomicallyTest, WritesTheContentAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    const char* destination;  // below the test folder
    const char* old_content;  // nullptr: no destination yet
    // Content planted under the temporary name before the save; nullptr plants nothing.
    const char* stale_temporary;
    std::string content;
  };
  // The length of 6 is needed because of the zero byte: built from the bare literal, the string
  // would end after "a".
  const std::string binary("a\0b\r\n\xFF", 6);
  const Case cases[] = {
      {"missing folder and parent", "a/b/settings.json", nullptr, nullptr, "{}\n"},
      {"existing destination", "existing/settings.json", "old content, longer than the new\n", nullptr,
       "new\n"},
      {"stale temporary file", "stale/settings.json", nullptr,
       "a stale temporary file, longer than the new content", "fresh"},
      {"empty content", "empty/settings.json", "old", nullptr, ""},
      {"bytes unchanged", "bytes/AGENTS.md", nullptr, nullptr, binary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path destination = folder_ / c.destination;
    const std::filesystem::path parent = destination.parent_path();
    // The parent is made here only when a file has to be planted in it. In the other cases, such
    // as a/b, the save must create it.
    if (c.old_content != nullptr || c.stale_temporary != nullptr) {
      std::filesystem::create_directories(parent);
    }
    if (c.old_content != nullptr) write_bytes(destination, c.old_content);
    // The planted text is longer than "fresh", so writing over it without truncation would leave a
    // visible tail.
    if (c.stale_temporary != nullptr) write_bytes(parent / temporary_name(), c.stale_temporary);

    Status replaced = replace_file_atomically(destination, c.content);
    ASSERT_TRUE(replaced.ok()) << replaced.message();
    EXPECT_EQ(read_bytes(destination), c.content);
    EXPECT_EQ(folder_listing(parent), destination.filename().string() + "\n");
  }
}

TEST_F(ReplaceFileAtomicallyTest, BareFileNameIsWrittenInTheCurrentFolder) {
  ScopedCurrentFolder current(folder_.path());
  // A bare name has an empty parent path, so there is no folder to create.
  Status replaced = replace_file_atomically(platform::path_from_text("settings.json"), "abc");
  ASSERT_TRUE(replaced.ok()) << replaced.message();
  EXPECT_EQ(read_bytes(folder_ / "settings.json"), "abc");
  EXPECT_EQ(folder_listing(folder_.path()), "settings.json\n");
}

TEST_F(ReplaceFileAtomicallyTest, RelativeDestinationCreatesItsFoldersInTheCurrentFolder) {
  ScopedCurrentFolder current(folder_.path());
  Status replaced =
      replace_file_atomically(platform::path_from_text("Velmora/Settings/settings.json"), "x");
  ASSERT_TRUE(replaced.ok()) << replaced.message();
  EXPECT_EQ(read_bytes(folder_ / "Velmora" / "Settings" / "settings.json"), "x");
  EXPECT_EQ(folder_listing(folder_ / "Velmora" / "Settings"), "settings.json\n");
}

TEST_F(ReplaceFileAtomicallyTest, EmptyDestinationIsInvalid) {
  Status replaced = replace_file_atomically(platform::NativePath(), "x");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.message(), "Invalid destination");
}

// A parent name held by a file: the folder step fails with the system's
// text and nothing is written.
TEST_F(ReplaceFileAtomicallyTest, ParentThatIsAFileFailsAndWritesNothing) {
  write_bytes(folder_ / "plain", "keep");
  // In the first path the parent is itself the file; in the second the parent lies below the file.
  // The system reports these as different errors.
  for (const char* destination : {"plain/settings.json", "plain/sub/settings.json"}) {
    SCOPED_TRACE(destination);
    Status replaced = replace_file_atomically(folder_ / destination, "x");
    ASSERT_FALSE(replaced.ok());
    // Only the form is checked, as the number and wording depend on the operating system.
    EXPECT_NE(replaced.message().find(" (os error "), std::string::npos) << replaced.message();
    // rfind with position 0 matches only at the start, so this rules out the "Could not save"
    // prefix.
    EXPECT_EQ(replaced.message().rfind("Could not save", 0), std::string::npos);
    EXPECT_EQ(read_bytes(folder_ / "plain"), "keep");
    EXPECT_EQ(folder_listing(folder_.path()), "plain\n");
  }
}

}  // namespace
}  // namespace vs
