// POSIX only: environment variables set with setenv, a FIFO, and the
// operating system's own error texts.

#include <sys/stat.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/settings_file.h"
#include "tests/unit/settings/scoped_environment_posix.h"
#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::ScopedEnvironmentVariable;
using test_support::ScopedTempFolder;

TEST(SettingsFilePathPosixTest, FollowsTheEnvironment) {
  struct Case {
    // nullopt stands for a variable that is not defined, which the cases keep apart from one
    // defined as "".
    std::optional<std::string> data_home;
    std::optional<std::string> local_app_data;
    std::optional<std::string> home;
    std::string expected;
  };
  const std::nullopt_t unset = std::nullopt;
  // SETTINGS_DATA_HOME comes first and holds the file directly; LOCALAPPDATA and then HOME get
  // Velmora/Settings below them. A variable that is defined but empty still wins: "" in the first
  // gives plain "settings.json", although the other two are set. Values are taken literally, so
  // blanks, "$HOME" and the byte E9, which is not valid UTF-8 here, stay as they are.
  const Case cases[] = {
      {"/cfg", "/local", "/home/me", "/cfg/settings.json"},
      {"/cfg/", unset, unset, "/cfg/settings.json"},
      {"", "/local", "/home/me", "settings.json"},
      {"relative/dir", unset, unset, "relative/dir/settings.json"},
      {" /cfg ", unset, unset, " /cfg /settings.json"},
      {"$HOME", unset, unset, "$HOME/settings.json"},
      {"/caf\xE9", unset, unset, "/caf\xE9/settings.json"},
      {unset, "/local", "/home/me", "/local/Velmora/Settings/settings.json"},
      {unset, "/local/", unset, "/local/Velmora/Settings/settings.json"},
      {unset, "", "/home/me", "Velmora/Settings/settings.json"},
      {unset, unset, "/home/me", "/home/me/Velmora/Settings/settings.json"},
      {unset, unset, "/", "/Velmora/Settings/settings.json"},
      {unset, unset, "", "Velmora/Settings/settings.json"},
      {unset, unset, unset, "Velmora/Settings/settings.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "SETTINGS_DATA_HOME=" << c.data_home.value_or("(unset)")
                                    << " LOCALAPPDATA=" << c.local_app_data.value_or("(unset)")
                                    << " HOME=" << c.home.value_or("(unset)"));
    // All three are set or unset in each round and restored at its end, so neither the previous
    // case nor the environment of the test run can leak in.
    ScopedEnvironmentVariable data_home("SETTINGS_DATA_HOME", c.data_home);
    ScopedEnvironmentVariable local_app_data("LOCALAPPDATA", c.local_app_data);
    ScopedEnvironmentVariable home("HOME", c.home);
    // Compares the native text, because comparing paths would treat "/cfg//settings.json" and
    // "/cfg/settings.json" as equal.
    EXPECT_EQ(settings_file_path().native(), c.expected);
  }
}

TEST(LoadSettingsPosixTest, NonRegularFilesFailWithTheSystemText) {
  ScopedTempFolder folder;
  const platform::NativePath as_folder = folder / "folder.json";
  const platform::NativePath as_fifo = folder / "fifo.json";
  std::filesystem::create_directory(as_folder);
  // The path exists but is no regular file, so it must not be taken for a missing file, which
  // would load as an empty document.
  ASSERT_EQ(::mkfifo(as_fifo.c_str(), 0600), 0);
  struct Case {
    platform::NativePath path;
    std::string message;
  };
  // The FIFO has no writer: a blocking open would hang the load forever.
  const Case cases[] = {
      {as_folder, "Is a directory (os error 21)"},
      {as_fifo, "Invalid argument (os error 22)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    Result<SettingsDocument> loaded = load_settings(c.path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.message(), c.message);
  }
}

}  // namespace
}  // namespace vs
