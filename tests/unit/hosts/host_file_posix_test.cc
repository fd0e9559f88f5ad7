#include "hosts/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs::hosts {
namespace {

using test_support::folder_listing;
using test_support::read_bytes;
using test_support::ScopedTempFolder;
using test_support::write_bytes;

const JsonValue kEntry = JsonValue::object({{"args", JsonValue::array()}, {"command", "/opt/vs"}});
const EntryChange kInstall{"mcpServers", "velmora-settings", &kEntry};
const std::string kOld = "{\"mcpServers\": {}}";
const std::string kNew =
    "{\"mcpServers\": {\n  \"velmora-settings\": {\n    \"args\": [],\n    \"command\": \"/opt/vs\"\n  }\n}}";

Result<FileOutcome> install(const std::filesystem::path& path, bool dry_run = false,
                            const std::function<void()>& meanwhile = nullptr) {
  return edit_host_file(path, "shown", FileFormat::kJson, kInstall, dry_run, meanwhile);
}

// A file that holds the host's secrets keeps who may read it.
TEST(HostFileTest, KeepsPermissionBits) {
  ScopedTempFolder folder;
  const auto file = folder / "host.json";
  write_bytes(file, kOld);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(install(file).ok());
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(read_bytes(file), kNew);
  EXPECT_EQ(folder_listing(folder.path()), "host.json\n");
}

// A dotfiles link is followed: the target changes, the link stays a link.
TEST(HostFileTest, WritesThroughALinkAtItsTarget) {
  ScopedTempFolder folder;
  std::filesystem::create_directories(folder / "dotfiles");
  write_bytes(folder / "dotfiles" / "host.json", kOld);
  std::filesystem::create_symlink("dotfiles/host.json", folder / "host.json");
  Result<FileOutcome> outcome = install(folder / "host.json");
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "host.json"));
  EXPECT_EQ(read_bytes(folder / "dotfiles" / "host.json"), kNew);
  EXPECT_EQ(folder_listing(folder / "dotfiles"), "host.json\n");
}

TEST(HostFileTest, RefusesWhatIsNotAFileItCanEdit) {
  ScopedTempFolder folder;
  std::filesystem::create_directories(folder / "folder.json");
  std::filesystem::create_symlink("missing.json", folder / "dangling.json");
  ASSERT_EQ(::mkfifo((folder / "fifo.json").c_str(), 0600), 0);
  write_bytes(folder / "big.json", std::string(kMaxHostFileBytes + 1, ' '));
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"folder.json", "is a folder, not a file"},
      {"dangling.json", "is a link to a file that does not exist"},
      {"fifo.json", "is not a regular file"},
      {"big.json", "is larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    Result<FileOutcome> outcome = install(folder / c.name);
    ASSERT_FALSE(outcome.ok()) << c.name;
    EXPECT_EQ(outcome.message(), c.message) << c.name;
  }
  EXPECT_EQ(folder_listing(folder.path()), "big.json\ndangling.json\nfifo.json\nfolder.json\n");
}

// A host that writes its file between our read and our rename never loses
// what it wrote: the edit is made again on its bytes.
TEST(HostFileTest, RedoesTheEditWhenTheHostWroteMeanwhile) {
  ScopedTempFolder folder;
  const auto file = folder / "host.json";
  write_bytes(file, kOld);
  int writes = 0;
  const std::string host_version = "{\"mcpServers\": {}, \"n\": 1}";
  Result<FileOutcome> outcome = install(file, false, [&] {
    if (writes++ == 0) write_bytes(file, host_version);
  });
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(read_bytes(file),
            "{\"mcpServers\": {\n  \"velmora-settings\": {\n    \"args\": [],\n    \"command\": \"/opt/vs\"\n"
            "  }\n}, \"n\": 1}");
  EXPECT_EQ(folder_listing(folder.path()), "host.json\n");
}

TEST(HostFileTest, GivesUpWhenTheHostKeepsWriting) {
  ScopedTempFolder folder;
  const auto file = folder / "host.json";
  write_bytes(file, kOld);
  int writes = 0;
  Result<FileOutcome> outcome = install(file, false, [&] {
    write_bytes(file, "{\"mcpServers\": {}, \"n\": " + std::to_string(++writes) + "}");
  });
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.message(), "kept changing while it was edited");
  EXPECT_EQ(read_bytes(file), "{\"mcpServers\": {}, \"n\": " + std::to_string(kEditAttempts) + "}");
  EXPECT_EQ(folder_listing(folder.path()), "host.json\n");
}

// A host saving in place empties its file for a moment. An empty file is
// taken as new only once it stayed empty; filled meanwhile, the host's
// content is edited; emptied again and again, the file is left alone.
TEST(HostFileTest, AnEmptiedFileIsWaitedFor) {
  ScopedTempFolder folder;
  const auto file = folder / "host.json";
  write_bytes(file, "");
  std::thread host([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    write_bytes(file, kOld);
  });
  Result<FileOutcome> filled = install(file);
  host.join();
  ASSERT_TRUE(filled.ok()) << filled.message();
  EXPECT_EQ(read_bytes(file), kNew);

  write_bytes(file, "");
  std::atomic<bool> saving{true};
  std::thread busy([&] {
    for (int n = 0; saving; ++n) {
      write_bytes(file, n % 2 ? "" : " ");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  Result<FileOutcome> busy_outcome = install(file);
  saving = false;
  busy.join();
  ASSERT_FALSE(busy_outcome.ok());
  EXPECT_EQ(busy_outcome.message(),
            "is being written by another program (it was empty and kept changing); try again once it is saved");
  EXPECT_EQ(folder_listing(folder.path()), "host.json\n");

  write_bytes(file, "");
  Result<FileOutcome> empty = install(file);
  ASSERT_TRUE(empty.ok()) << empty.message();
  EXPECT_EQ(empty->change, Change::kAdded);
}

TEST(HostFileTest, DryRunAndUnchangedWriteNothing) {
  ScopedTempFolder folder;
  const auto file = folder / "host.json";
  write_bytes(file, kOld);
  Result<FileOutcome> dry = install(file, true);
  ASSERT_TRUE(dry.ok());
  EXPECT_EQ(dry->change, Change::kAdded);
  EXPECT_EQ(dry->diff,
            "--- shown\n+++ shown\n@@ -1 +1,6 @@\n-{\"mcpServers\": {}}\n\\ No newline at end of file\n"
            "+{\"mcpServers\": {\n+  \"velmora-settings\": {\n+    \"args\": [],\n+    \"command\": \"/opt/vs\"\n"
            "+  }\n+}}\n\\ No newline at end of file\n");
  EXPECT_EQ(read_bytes(file), kOld);
  write_bytes(file, kNew);
  struct stat before;
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  Result<FileOutcome> again = install(file);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->change, Change::kUnchanged);
  struct stat after;
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace vs::hosts
