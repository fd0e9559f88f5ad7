/*
 * Turns a host's table row into real paths: its user file, its project file and the matching hook
 * files. The process environment is read in read_host_environment alone; the path functions work
 * on the HostEnvironment value passed to them. user_file looks for an app package first, then
 * picks the row's file for the system, resolves its base folder and joins the parts. A base folder
 * that cannot be told comes back as a Failure and passes up unchanged. The UserFile that results
 * also carries the paths is_found looks at on disk.
 */
#include "hosts/host_paths.h"

#include <initializer_list>
#include <span>
#include <vector>

namespace vs::hosts {
namespace {

using platform::NativePath;
using platform::OsFamily;

std::optional<NativePath> variable(const char* name) {
  std::optional<NativePath> value = platform::environment_path(name);
  // The code below tests only whether the optional holds a value, so an empty CODEX_HOME must
  // become nullopt here to fall back to ~/.codex as an unset one does.
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The table's arrays have a fixed size and are padded with empty parts, which are skipped:
// {"config.toml", "", ""} adds one component to `base`.
NativePath join_all(NativePath base, std::span<const std::string_view> parts) {
  for (std::string_view part : parts) {
    if (!part.empty()) base = platform::join_path(base, platform::path_from_text(part));
  }
  return base;
}

std::string home_variable(OsFamily os) { return os == OsFamily::kWindows ? "USERPROFILE" : "HOME"; }

Result<NativePath> home_folder(const HostEnvironment& environment) {
  if (!environment.home) return Failure{home_variable(environment.os) + " is not set"};
  return *environment.home;
}

Result<NativePath> under_home(const HostEnvironment& environment,
                              std::initializer_list<std::string_view> parts) {
  Result<NativePath> home = home_folder(environment);
  if (!home) return home;
  // The span points into the caller's initializer list, which lives until this call returns;
  // join_all reads it and keeps nothing of it.
  return join_all(*home, std::span(parts.begin(), parts.size()));
}

Result<NativePath> base_folder(Base base, const HostEnvironment& environment) {
  switch (base) {
    case Base::kHome:
      return home_folder(environment);
    case Base::kConfig:
      // XDG_CONFIG_HOME counts on Linux only: on a Mac it is ignored even when set, and the folder
      // is ~/.config.
      if (environment.os == OsFamily::kLinux && environment.xdg_config_home) {
        return *environment.xdg_config_home;
      }
      return under_home(environment, {".config"});
    case Base::kAppData:
      if (!environment.app_data) return Failure{"APPDATA is not set"};
      return *environment.app_data;
    case Base::kAppSupport:
      return under_home(environment, {"Library", "Application Support"});
    case Base::kCodexHome:
      if (environment.codex_home) return *environment.codex_home;
      return under_home(environment, {".codex"});
    case Base::kCopilotHome:
      if (environment.copilot_home) return *environment.copilot_home;
      return under_home(environment, {".copilot"});
    // user_file turns kNone away earlier with a message that names the host, so the general text
    // below can surface only through hook_user_file.
    case Base::kNone:
      break;
  }
  return Failure{"no file on this system"};
}

// The reference points into `host`, so it is good only as long as the row is.
const RelativeFile& file_for(const Host& host, OsFamily os) {
  switch (os) {
    case OsFamily::kWindows:
      return host.windows_file;
    case OsFamily::kMac:
      return host.mac_file;
    case OsFamily::kLinux:
      break;
  }
  return host.linux_file;
}

// The host's app packages: folders under LOCALAPPDATA\Packages whose name
// starts with the host's prefix. None when the folder cannot be listed.
std::vector<NativePath> app_packages(const Host& host, const HostEnvironment& environment) {
  std::vector<NativePath> packages;
  if (host.package_prefix.empty() || environment.os != OsFamily::kWindows ||
      !environment.local_app_data) {
    return packages;
  }
  const NativePath folder =
      platform::join_path(*environment.local_app_data, platform::path_from_text("Packages"));
  auto listed = platform::list_directory(folder);
  // A folder that cannot be listed counts as no package, which sends user_file on to the usual
  // file instead of failing.
  if (!listed.ok()) return packages;
  for (const platform::DirectoryEntry& entry : listed.value()) {
    // The prefix is compared with case, and plain files are passed over: for "Claude_" a folder
    // "Claude_x1" matches and "ClaudeOld" does not.
    if (entry.is_directory && platform::path_to_text(entry.name).starts_with(host.package_prefix)) {
      packages.push_back(platform::join_path(folder, entry.name));
    }
  }
  return packages;
}

}  // namespace

HostEnvironment read_host_environment() {
  HostEnvironment environment;
  environment.os = platform::os_family();
  // `os` has to be set before this line, since it decides which variable names the home folder.
  environment.home = variable(environment.os == OsFamily::kWindows ? "USERPROFILE" : "HOME");
  environment.xdg_config_home = variable("XDG_CONFIG_HOME");
  environment.app_data = variable("APPDATA");
  environment.local_app_data = variable("LOCALAPPDATA");
  environment.codex_home = variable("CODEX_HOME");
  environment.copilot_home = variable("COPILOT_HOME");
  return environment;
}

Result<UserFile> user_file(const Host& host, const HostEnvironment& environment) {
  // Packages come before the base folder, so a single package gives a path even when APPDATA is
  // not set.
  const std::vector<NativePath> packages = app_packages(host, environment);
  if (packages.size() == 1) {
    const NativePath path = join_all(packages.front(), host.package_file);
    return UserFile{path, packages.front(), {}};
  }
  if (packages.size() > 1) {
    std::string message(kManyPackages);
    for (std::size_t i = 0; i < packages.size(); ++i) {
      message += (i == 0 ? " " : ", ") + platform::path_to_text(packages[i]);
    }
    return Failure{message};
  }
  const RelativeFile& relative = file_for(host, environment.os);
  if (relative.base == Base::kNone) return Failure{std::string(host.name) + " keeps no file on this system"};
  Result<NativePath> base = base_folder(relative.base, environment);
  if (!base) return base.failure();
  const NativePath path = join_all(*base, relative.parts);
  // A path without a parent leaves found_folder empty, and is_found skips empty paths.
  UserFile file{path, platform::parent_as_written(path).value_or(NativePath()), {}};
  if (!host.home_marker.empty()) {
    // The file sits in the home folder itself, which every user has.
    file.found_folder = path;
    // For claude-code this gives path and found_folder ~/.claude.json and found_marker ~/.claude,
    // so either one shows the host.
    file.found_marker = platform::join_path(*base, platform::path_from_text(host.home_marker));
  }
  return file;
}

std::optional<UserFile> project_file(const Host& host, const NativePath& project) {
  if (host.project_file[0].empty()) return std::nullopt;
  const NativePath path = join_all(project, host.project_file);
  // A file right in the project folder counts only when it exists; one in
  // its own folder counts when that folder does.
  if (host.project_file[1].empty()) return UserFile{path, path, {}};
  return UserFile{path, platform::parent_as_written(path).value_or(NativePath()), {}};
}

Result<NativePath> hook_user_file(const HookRow& row, const HostEnvironment& environment) {
  Result<NativePath> base = base_folder(row.user_file.base, environment);
  if (!base) return base.failure();
  return join_all(*base, row.user_file.parts);
}

NativePath hook_project_file(const HookRow& row, const NativePath& project) {
  return join_all(project, row.project_file);
}

bool is_found(const UserFile& file) {
  for (const NativePath* path : {&file.found_folder, &file.found_marker}) {
    if (path->empty()) continue;
    auto type = platform::file_type(*path);
    // found_folder may name a file, as user_file and project_file set it for some hosts, so it
    // counts with whatever type is reported; the marker counts only as a directory. The addresses
    // are compared to tell which of the two fields is being looked at.
    if (type.ok() && (type.value() == platform::FileType::kDirectory || path == &file.found_folder)) {
      return true;
    }
  }
  return false;
}

}  // namespace vs::hosts
