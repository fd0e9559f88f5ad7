#include "entry/entry.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/version.h"
#include "server/message_loop.h"
#include "settings/settings_store.h"

namespace vs {
namespace {

// One line per way of running the program; each command's own usage line
// says the rest when it is called wrongly.
constexpr std::string_view kHelp =
    "Usage: velmora-settings [<command> [<arguments>]]\n"
    "\n"
    "With no command, runs the tool server for agent hosts (Model Context\n"
    "Protocol, one JSON-RPC message per line on standard input and output).\n"
    "\n"
    "Commands:\n"
    "  check <html-file-or-directory> [--project <folder>] [--format json|text|github|sarif]\n"
    "        [--exclude <glob>]... [--max-pages <n>] [--max-mib <n>]\n"
    "        [--baseline <file> | --write-baseline <file>] [--markdown]\n"
    "      Checks built HTML (and Markdown sources) against the copy rules;\n"
    "      exit 0 passed, 1 violations, 2 failure.\n"
    "  sync <project-folder> [--apply | --check] [--format json|text]\n"
    "      Previews, writes or checks the managed section of AGENTS.md and its imports.\n"
    "  get [<key>] [--project <folder>]\n"
    "  set <key> <value>... [--project <folder>]\n"
    "  unset <key> [--project <folder>]\n"
    "      Reads, saves or clears a setting, globally or for one project folder.\n"
    "  install [--hooks] [--host <name>]... [--project <folder>] [--dry-run | --check]\n"
    "  uninstall [--hooks] [--host <name>]... [--project <folder>] [--dry-run]\n"
    "      Registers the tool server (and with --hooks the post-edit hook) with the\n"
    "      agent hosts found here, or removes it.\n"
    "  hook [--settings-home <folder>]\n"
    "      Run by an agent host after each tool call: checks the pages the tool wrote\n"
    "      and answers the host with their violations; always exits 0.\n"
  "  --help     Shows this text.\n"
    "  --version  Shows the version.\n";

bool first_is(const std::vector<platform::Argument>& arguments, std::string_view name) {
  return arguments.size() >= 2 && arguments[1].valid && arguments[1].text == name;
}

bool first_is_any(const std::vector<platform::Argument>& arguments,
                  std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (first_is(arguments, name)) return true;
  }
  return false;
}

// The commands that never read the settings at start: they work, and say
// so, even while the settings file is broken.
std::optional<int> run_without_settings(const std::vector<platform::Argument>& arguments) {
  platform::OutputStream& out = platform::standard_output();
  platform::OutputStream& err = platform::standard_error();
  if (first_is(arguments, "--version")) {
    out.write(std::string(kProgramName) + " " + std::string(kProgramVersion) + "\n");
    out.flush();
    return 0;
  }
  if (first_is(arguments, "--help")) {
    out.write(kHelp);
    out.flush();
    return 0;
  }
  if (first_is_any(arguments, {"install", "uninstall"})) {
    return run_install_command(arguments, out, err);
  }
  if (first_is(arguments, "hook")) {
    return run_hook_command(arguments, platform::standard_input(), out, err);
  }
  if (first_is_any(arguments, {"get", "set", "unset"})) {
    return run_settings_command(arguments, out, err);
  }
  return std::nullopt;
}

}  // namespace

int run_program(int argc, char** argv) {
  platform::prepare_process();
  const std::vector<platform::Argument> arguments = platform::command_line_arguments(argc, argv);
  if (std::optional<int> status = run_without_settings(arguments)) return *status;
  // The settings load comes before the remaining modes look at any argument,
  // so a broken file stops them all the same way.
  Result<SettingsStore> store = SettingsStore::open(settings_file_path());
  if (!store.ok()) {
    platform::standard_error().write("Settings: " + store.message() + "\n");
    return 2;
  }
  // One short run each: the settings as loaded above.
  if (first_is(arguments, "check")) {
    return run_check_command(store->document(), arguments, platform::standard_output(),
                             platform::standard_error());
  }
  if (first_is(arguments, "sync")) {
    return run_sync_command(store->document(), arguments, platform::standard_output(),
                            platform::standard_error());
  }
  // A server runs for days beside others: every tool call sees the file as
  // it is then, and every save lands on top of it.
  run_message_loop(*store, platform::standard_input(), platform::standard_output());
  return 0;
}

}  // namespace vs
