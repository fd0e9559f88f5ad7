#pragma once

// The agent hosts this program registers itself with: one row per host, so
// adding a host is adding a row. Where each host keeps its file, which
// member of that file lists its servers, what our entry looks like there,
// and whether the host must be restarted to see a change.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/json.h"

namespace vs::hosts {

// The name of our entry in every host's list of servers.
inline constexpr std::string_view kServerName = "velmora-settings";

enum class FileFormat {
  kJson,          // plain JSON: a comment is a parse error
  kJsonComments,  // JSON with comments; a trailing comma is an error
  kJsonc,         // JSON with comments and trailing commas
  kToml,
};

// Where a user file's path starts.
enum class Base {
  kNone,         // the host keeps no file on this system
  kHome,         // HOME (POSIX) or USERPROFILE (Windows)
  kConfig,       // Linux: XDG_CONFIG_HOME when set and not empty, else ~/.config;
                 // Mac: ~/.config
  kAppData,      // APPDATA (Windows)
  kAppSupport,   // ~/Library/Application Support (Mac)
  kCodexHome,    // CODEX_HOME, else ~/.codex
  kCopilotHome,  // COPILOT_HOME, else ~/.copilot
};

// A file below a base folder; unused parts are empty.
struct RelativeFile {
  Base base = Base::kNone;
  std::array<std::string_view, 3> parts{};
};

// How a host picks up a change of its file.
enum class Reload {
  kLive,       // watches the file while it runs
  kRestart,    // reads the file only at start
  kQuitFirst,  // reads it at start and writes its own copy back while it runs
};

// The shell a host runs a hook's command line with.
enum class Shell {
  kPosix,       // sh, or Git Bash on Windows
  kPowerShell,  // PowerShell on Windows, sh elsewhere
};

// Where and how a host runs a command after each edit the agent makes, and
// what our hook entry there looks like. Our entry is one element of the
// array `hooks`.`event`: a group {"matcher", "hooks": [hook]} when `matcher`
// is set, else the hook object itself.
struct HookRow {
  RelativeFile user_file;  // the same on every system
  std::array<std::string_view, 3> project_file{};
  FileFormat format = FileFormat::kJson;
  std::string_view event = {};
  std::string_view matcher = {};
  std::string_view name = {};          // the hook's "name", when set
  std::string_view timeout_key = "timeout";
  int timeout = 30;
  Shell windows_shell = Shell::kPosix;
  bool bash_and_powershell = false;    // "bash" and "powershell" instead of "command"
  // The project file holds nothing but our hooks: it is created as
  // {"version": 1, "hooks": ...} and deleted once our hook is taken out.
  bool own_project_file = false;
};

// The member of a hook file that holds the events.
inline constexpr std::string_view kHooksMember = "hooks";

struct Host {
  std::string_view name = {};
  RelativeFile linux_file;
  RelativeFile windows_file;
  RelativeFile mac_file;
  // A folder below the home folder whose presence also shows the host is
  // installed (for a host whose file sits in the home folder itself).
  std::string_view home_marker = {};
  // Windows: an app package under %LOCALAPPDATA%\Packages whose name starts
  // with this text holds the file the host really reads, at `package_file`
  // below the package folder.
  std::string_view package_prefix = {};
  std::array<std::string_view, 4> package_file{};
  // The file below a project folder (empty: the host has none).
  std::array<std::string_view, 2> project_file{};
  // The member (TOML: the table) that lists the host's servers.
  std::string_view member = {};
  FileFormat format = FileFormat::kJson;
  // The shape of our entry besides "args" and "command".
  bool env_always = false;         // "env": {} even when nothing is set
  std::string_view type = {};           // "type": this text, when not empty
  bool all_tools = false;          // "tools": ["*"]
  Reload reload = Reload::kRestart;
  // The post-edit hook, or nullptr for a host whose hooks cannot answer the
  // model.
  const HookRow* hook = nullptr;
};

// Every host, in the order of the output.
std::span<const Host> host_table();

// The row of `name`, or nullptr.
const Host* find_host(std::string_view name);

// Our entry for `host`: "args" [], "command" the executable's path, "env"
// holding SETTINGS_DATA_HOME when `data_home` is given (else {} for hosts
// that always carry it, else no "env"), and the host's own members.
JsonValue entry_for(const Host& host, std::string_view command,
                    const std::optional<std::string>& data_home);

// The command line that runs `executable` with the argument "hook" (and
// "--settings-home <data_home>" when given), quoted for `shell`: POSIX
// single quotes with ' written '\'', or PowerShell's & '<path>' with ' doubled.
std::string hook_command_line(Shell shell, std::string_view executable,
                              const std::optional<std::string>& data_home);

// Our hook entry for `row` on `os`.
JsonValue hook_entry_for(const HookRow& row, bool windows, std::string_view executable,
                         const std::optional<std::string>& data_home);

// True when `command` runs a program named velmora-settings (or
// velmora-settings.exe) by an absolute path with the argument "hook", in
// any of the forms hook_command_line writes or unquoted.
bool runs_our_hook(std::string_view command);

// True when the element of a hook event array is our entry for `row`.
bool is_our_hook(const HookRow& row, const JsonValue& element);

}  // namespace vs::hosts
