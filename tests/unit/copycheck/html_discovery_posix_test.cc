// POSIX only: permission bits, which refuse nothing to root, so the
// discovery runs as an unprivileged user when the tests run as root.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "copycheck/html_discovery.h"
#include "tests/support/unprivileged_posix.h"
#include "tests/unit/copycheck/temp_folder.h"

namespace vs {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

TEST(FindHtmlFilesPosix, UnlistableFolderFailsWithTheSystemText) {
  TempFolder temp;
  temp.write("site/index.html");
  const platform::NativePath locked = temp.folder("site/locked");
  temp.write("site/locked/hidden.html");
  fs::permissions(locked, fs::perms::none);
  const test_support::UnprivilegedOutcome outcome = test_support::run_unprivileged([&]() -> std::string {
    std::error_code error;
    fs::directory_iterator probe(locked, error);
    if (!error) return "the folder can still be listed: the test cannot show the refusal";
    const auto found = find_html_files(temp.at("site"));
    if (found.ok()) return "the discovery succeeded with " + std::to_string(found->size()) + " pages";
    if (!found.message().ends_with(" (os error 13)")) return "the message was " + found.message();
    return "";
  });
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_TRUE(outcome.ran) << outcome.failure;
  EXPECT_EQ(outcome.failure, "");
}

// An excluded folder is never listed, so one that cannot be listed does
// not fail the walk.
TEST(FindHtmlFilesPosix, ExcludedUnlistableFolderIsNeverOpened) {
  TempFolder temp;
  temp.write("site/index.html");
  const platform::NativePath locked = temp.folder("site/private/locked");
  temp.write("site/private/locked/hidden.html");
  fs::permissions(locked, fs::perms::none);
  const test_support::UnprivilegedOutcome outcome = test_support::run_unprivileged([&]() -> std::string {
    std::error_code error;
    fs::directory_iterator probe(locked, error);
    if (!error) return "the folder can still be listed: the test cannot show the refusal";
    if (find_html_files(temp.at("site")).ok()) return "the walk did not meet the locked folder";
    for (const char* glob : {"private/locked", "**/locked", "private"}) {
      const PathFilter filter({glob}, NameCase::kExact);
      const auto found = find_html_files(temp.at("site"), DiscoveryOptions{&filter});
      if (!found.ok()) return std::string(glob) + ": the discovery failed: " + found.message();
      if (found->size() != 1 || found.value()[0].file != "index.html") {
        return std::string(glob) + ": found " + std::to_string(found->size()) + " pages";
      }
    }
    return "";
  });
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_TRUE(outcome.ran) << outcome.failure;
  EXPECT_EQ(outcome.failure, "");
}

}  // namespace
}  // namespace vs
