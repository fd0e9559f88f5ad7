// POSIX only: symbolic links, mode bits, the process id from getpid and the
// operating system's own error texts.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "settings/atomic_file.h"
#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::folder_listing;
using test_support::read_bytes;
using test_support::ScopedTempFolder;
using test_support::write_bytes;

class ReplaceFileAtomicallyPosixTest : public ::testing::Test {
 protected:
  std::filesystem::path temporary() const { return folder_ / temporary_file_name().string(); }

  ScopedTempFolder folder_;
};

TEST_F(ReplaceFileAtomicallyPosixTest, TemporaryNameUsesGetpid) {
  EXPECT_EQ(temporary_file_name().native(),
            ".velmora-settings-" + std::to_string(::getpid()) + ".tmp");
}

// A link planted under the temporary name must not make the save write
// through it: the link's target keeps its content (or stays absent).
TEST_F(ReplaceFileAtomicallyPosixTest, PlantedLinkAtTheTemporaryNameIsNotFollowed) {
  std::filesystem::create_directory(folder_ / "elsewhere");
  write_bytes(folder_ / "elsewhere" / "victim", "precious");
  struct Case {
    const char* name;
    std::filesystem::path target;
  };
  const Case cases[] = {
      {"link to an existing file", folder_ / "elsewhere" / "victim"},
      {"dangling link", folder_ / "elsewhere" / "created-through-link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_symlink(c.target, temporary());
    Status replaced = replace_file_atomically(folder_ / "settings.json", "new");
    ASSERT_TRUE(replaced.ok()) << replaced.message();
    EXPECT_EQ(read_bytes(folder_ / "settings.json"), "new");
    EXPECT_EQ(folder_listing(folder_ / "elsewhere"), "victim\n");
    EXPECT_EQ(read_bytes(folder_ / "elsewhere" / "victim"), "precious");
    EXPECT_EQ(folder_listing(folder_.path()), "elsewhere\nsettings.json\n");
  }
}

// Refused by the owner's write bit, so this holds when running as root too.
TEST_F(ReplaceFileAtomicallyPosixTest, ReadOnlyDestinationIsKeptAndTheTemporaryFileRemoved) {
  const std::filesystem::path destination = folder_ / "settings.json";
  write_bytes(destination, "old");
  ASSERT_EQ(::chmod(destination.c_str(), 0444), 0);
  Status replaced = replace_file_atomically(destination, "new");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.message(),
            "Could not save " + destination.string() + ": Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(destination), "old");
  EXPECT_EQ(folder_listing(folder_.path()), "settings.json\n");
}

TEST_F(ReplaceFileAtomicallyPosixTest, FailuresCarryTheSystemText) {
  write_bytes(folder_ / "plain", "keep");
  std::filesystem::create_directories(folder_ / "folder" / "inside");
  struct Case {
    std::string destination;
    std::string message;
  };
  const Case cases[] = {
      {(folder_ / "plain/settings.json").string(), "File exists (os error 17)"},
      {(folder_ / "plain/sub/settings.json").string(), "Not a directory (os error 20)"},
      {(folder_ / "folder").string(),
       "Could not save " + (folder_ / "folder").string() + ": Is a directory (os error 21)"},
      {"/", "Invalid destination"},
      {"//", "Invalid destination"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("destination: " + c.destination);
    Status replaced = replace_file_atomically(platform::path_from_text(c.destination), "x");
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.message(), c.message);
    EXPECT_EQ(folder_listing(folder_.path()), "folder\nplain\n");
    EXPECT_EQ(folder_listing(folder_ / "folder"), "inside\n");
  }
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::pair<uid_t, gid_t> owner_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_uid, st.st_gid};
}

// A private file stays private whoever saves it: the replacement takes the
// replaced file's bits, whatever the umask would give a new file.
TEST_F(ReplaceFileAtomicallyPosixTest, ReplacedFileKeepsItsPermissionBits) {
  const std::filesystem::path destination = folder_ / "settings.json";
  for (const mode_t mode : {0600, 0640, 0644, 0755, 0700}) {
    SCOPED_TRACE(mode);
    write_bytes(destination, "old");
    ASSERT_EQ(::chmod(destination.c_str(), mode), 0);
    ASSERT_TRUE(replace_file_atomically(destination, "new").ok());
    EXPECT_EQ(read_bytes(destination), "new");
    EXPECT_EQ(mode_of(destination), mode);
  }
}

// Root saving in another user's home (a setup script, sudo -E): the file
// replaced stays that user's, and a file or folder made new is the user's
// whose folder it is made in.
TEST_F(ReplaceFileAtomicallyPosixTest, RunAsRootTheOwnerIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  constexpr uid_t kUser = 12345;
  constexpr gid_t kGroup = 23456;
  const std::filesystem::path home = folder_ / "home";
  std::filesystem::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), kUser, kGroup), 0);
  const std::filesystem::path existing = home / ".claude.json";
  write_bytes(existing, "old");
  ASSERT_EQ(::chown(existing.c_str(), kUser + 1, kGroup + 1), 0);
  ASSERT_EQ(::chmod(existing.c_str(), 0600), 0);
  ASSERT_TRUE(replace_file_atomically(existing, "new").ok());
  EXPECT_EQ(owner_of(existing), std::make_pair(kUser + 1, kGroup + 1));
  EXPECT_EQ(mode_of(existing), 0600u);

  const std::filesystem::path made = home / ".config" / "zed" / "settings.json";
  ASSERT_TRUE(replace_file_atomically(made, "{}").ok());
  for (const auto& path : {home / ".config", home / ".config" / "zed", made}) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(owner_of(path), std::make_pair(kUser, kGroup));
  }
}

}  // namespace
}  // namespace vs
