#pragma once

// Where each host keeps its file on this machine. The operating system and
// its folders come in as a value, so the table can be checked for every
// system on any system.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "hosts/host_table.h"
#include "platform/platform.h"

namespace vs::hosts {

// The folders host files are found from. A variable that is not set, or
// set to the empty text, is nullopt: an empty home would place the files
// in whatever folder the program was started from.
struct HostEnvironment {
  platform::OsFamily os = platform::OsFamily::kLinux;
  std::optional<platform::NativePath> home;  // HOME, or USERPROFILE on Windows
  std::optional<platform::NativePath> xdg_config_home;
  std::optional<platform::NativePath> app_data;
  std::optional<platform::NativePath> local_app_data;
  std::optional<platform::NativePath> codex_home;
  std::optional<platform::NativePath> copilot_home;
};

// This machine's folders, from the environment.
HostEnvironment read_host_environment();

// How the failure for two or more app packages begins: the host is then
// refused, never skipped as not found.
inline constexpr std::string_view kManyPackages = "more than one Store package:";

struct UserFile {
  platform::NativePath path;
  // The folder whose presence shows that the host is installed.
  platform::NativePath found_folder;
  // A second sign of the host (a marker folder), or empty.
  platform::NativePath found_marker;
};

// The user file of `host`. On Windows a single app package of the host
// under LOCALAPPDATA\Packages wins over the usual file. Fails with
// "<VARIABLE> is not set", "<host> keeps no file on this system", or, for
// two or more packages, "more than one Store package: <folder>, <folder>".
Result<UserFile> user_file(const Host& host, const HostEnvironment& environment);

// The project file of `host` below `project`, nullopt when it has none.
std::optional<UserFile> project_file(const Host& host, const platform::NativePath& project);

// The user file of a host's hook, e.g. "CODEX_HOME is not set" when it
// cannot be told.
Result<platform::NativePath> hook_user_file(const HookRow& row, const HostEnvironment& environment);

// The project file of a host's hook below `project`.
platform::NativePath hook_project_file(const HookRow& row, const platform::NativePath& project);

// True when the host is installed: its folder exists (a marker folder or
// the file itself count too).
bool is_found(const UserFile& file);

}  // namespace vs::hosts
