// The `install` and `uninstall` sub-commands: the command line, the
// executable's own path and the settings folder; the hosts do the rest.

#include <optional>
#include <string>

#include "entry/command_failure.h"
#include "entry/entry.h"
#include "hosts/registration.h"

namespace vs {
namespace {

constexpr std::string_view kUsage =
    "Usage: velmora-settings install [--hooks] [--host <name>]... [--project <folder>] [--dry-run | --check]\n"
    "       velmora-settings uninstall [--hooks] [--host <name>]... [--project <folder>] [--dry-run]\n"
    "Hosts: claude-desktop, claude-code, vscode, cursor, windsurf, codex, gemini, copilot, zed\n";

int usage_error(platform::OutputStream& err, const std::string& reason) {
  err.write(reason + "\n" + std::string(kUsage));
  err.flush();
  return 2;
}

// The path as text that names it exactly, or nullopt when it is not
// Unicode text (a host file could not hold it).
std::optional<std::string> exact_text(const platform::NativePath& path) {
  std::string text = platform::path_to_text(path);
  if (platform::path_from_text(text) != path) return std::nullopt;
  return text;
}

// The executable and the settings folder, both absolute, as the entry
// carries them; a message when one cannot be told.
std::optional<std::string> fill_entry(hosts::Request& request) {
  auto executable = platform::executable_path();
  if (!executable.ok()) return "Cannot find this program's own path: " + executable.error().text;
  std::optional<std::string> command = exact_text(executable.value());
  if (!command) return "This program's path is not valid Unicode text: " + platform::path_to_text(executable.value());
  // Replaced or removed while it runs, the program is known to the system
  // by a name that leads nowhere (Linux adds " (deleted)"): an entry
  // holding it would start nothing.
  auto type = platform::file_type(executable.value());
  if (!type.ok() || type.value() != platform::FileType::kRegular) {
    return "This program's file is no longer at " + *command +
           " (it was replaced or removed while it ran); run install again from the installed program";
  }
  request.command = *command;
  std::optional<platform::NativePath> data_home = platform::environment_path("SETTINGS_DATA_HOME");
  if (!data_home) return std::nullopt;
  auto absolute = platform::absolute_path(*data_home);
  if (!absolute.ok()) return "Cannot make SETTINGS_DATA_HOME absolute: " + absolute.error().text;
  request.data_home = exact_text(absolute.value());
  if (!request.data_home) return "SETTINGS_DATA_HOME is not valid Unicode text";
  return std::nullopt;
}

}  // namespace

int run_install_command(const std::vector<platform::Argument>& arguments, platform::OutputStream& out,
                        platform::OutputStream& err) {
  hosts::Request request;
  const std::string& command = arguments[1].text;
  request.uninstall = command == "uninstall";
  std::optional<std::string> project_text;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    const platform::Argument& argument = arguments[i];
    const bool takes_value = argument.text == "--host" || argument.text == "--project";
    if (takes_value && i + 1 == arguments.size()) {
      return usage_error(err, command + ": " + argument.text + " needs a value");
    }
    if (argument.text == "--dry-run") {
      request.dry_run = true;
    } else if (argument.text == "--hooks") {
      request.hooks = true;
    } else if (argument.text == "--check" && !request.uninstall) {
      // Writes nothing; the status says whether anything would change.
      request.check = true;
      request.dry_run = true;
    } else if (argument.text == "--host") {
      const platform::Argument& name = arguments[++i];
      const hosts::Host* host = name.valid ? hosts::find_host(name.text) : nullptr;
      if (host == nullptr) return usage_error(err, command + ": unknown host " + name.text);
      request.named.push_back(host);
    } else if (argument.text == "--project") {
      if (project_text) return usage_error(err, command + ": --project given twice");
      const platform::Argument& folder = arguments[++i];
      if (!folder.valid) return fail(err, kArgumentNotUnicode);
      project_text = folder.text;
    } else {
      return usage_error(err, command + ": unknown argument " + argument.text);
    }
  }
  if (project_text) {
    for (const hosts::Host* host : request.named) {
      if (host->project_file[0].empty()) {
        return usage_error(err, command + ": " + std::string(host->name) + " has no project file");
      }
    }
    auto folder = platform::absolute_path(platform::path_from_text(*project_text));
    auto type = folder.ok() ? platform::file_type(folder.value()) : platform::OsResult<platform::FileType>(folder.error());
    if (!type.ok() || type.value() != platform::FileType::kDirectory) {
      return fail(err, command + ": project folder not found: " + *project_text);
    }
    request.project = folder.value();
  }
  if (!request.uninstall) {
    if (std::optional<std::string> problem = fill_entry(request)) return fail(err, *problem);
  }
  return hosts::register_with_hosts(request, hosts::read_host_environment(), out, err);
}

}  // namespace vs
