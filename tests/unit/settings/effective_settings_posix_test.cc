// POSIX only: the environment is set with setenv.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/effective_settings.h"
#include "tests/unit/settings/scoped_environment_posix.h"
#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::folder_listing;
using test_support::ScopedCurrentFolder;
using test_support::ScopedEnvironmentVariable;
using test_support::ScopedTempFolder;

// storagePath is computed even though no file exists, and reading the
// settings never creates the file or its folder.
TEST(GetSettingsPosixTest, StoragePathFollowsTheEnvironmentAndNothingIsCreated) {
  ScopedTempFolder folder;
  // The empty variable gives a relative path, so a file created by mistake would land in this
  // folder and show up in the listing below.
  ScopedCurrentFolder current(folder.path());
  struct Case {
    // nullopt leaves the variable unset, which is not the same as setting it to an empty string.
    std::optional<std::string> data_home;
    std::string storage_path;
  };
  // An empty value gives the bare file name and does not fall back to HOME; only an unset one
  // does. A trailing slash is not doubled, and the lone byte E9, which is not UTF-8, is shown as
  // U+FFFD (EF BF BD).
  const Case cases[] = {
      {"", "settings.json"},
      {(folder / "data").string(), (folder / "data").string() + "/settings.json"},
      {"/caf\xE9/", "/caf\xEF\xBF\xBD/settings.json"},
      {std::nullopt, "/home/me/Velmora/Settings/settings.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("SETTINGS_DATA_HOME=" + c.data_home.value_or("(unset)"));
    ScopedEnvironmentVariable data_home("SETTINGS_DATA_HOME", c.data_home);
    // Cleared so that a value from the machine running the test cannot affect the path.
    ScopedEnvironmentVariable local_app_data("LOCALAPPDATA", std::nullopt);
    ScopedEnvironmentVariable home("HOME", "/home/me");
    SettingsDocument document = empty_settings_document();
    ToolOutcome outcome = get_settings(document, nullptr);
    ASSERT_TRUE(outcome.ok()) << outcome.message();
    EXPECT_EQ((*outcome)["storagePath"], c.storage_path);
    EXPECT_EQ(folder_listing(folder.path()), "");
  }
}

}  // namespace
}  // namespace vs
