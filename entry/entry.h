#pragma once

#include <vector>

#include "platform/platform.h"
#include "settings/settings_file.h"

namespace vs {

// The whole program: chooses the mode, loading the settings where the mode
// needs them, and returns the process exit status.
int run_program(int argc, char** argv);

// The `check` sub-command: prints the report (pretty form) on `out` or a
// message on `err`; returns 0 passed, 1 violations, 2 otherwise.
int run_check_command(const SettingsDocument& document,
                      const std::vector<platform::Argument>& arguments,
                      platform::OutputStream& out, platform::OutputStream& err);

// The `sync` sub-command: previews, applies or checks a project's managed
// instruction files with the settings as loaded at start.
int run_sync_command(const SettingsDocument& document,
                     const std::vector<platform::Argument>& arguments,
                     platform::OutputStream& out, platform::OutputStream& err);

// The `install` and `uninstall` sub-commands (element 1 says which): register
// the tool server with agent hosts. They never read the settings file.
int run_install_command(const std::vector<platform::Argument>& arguments,
                        platform::OutputStream& out, platform::OutputStream& err);

// The `hook` sub-command: reads one hook event from `in`, checks the pages
// it says were written with the settings as they are now (read by the
// command itself, after the event), and writes the host's answer on `out`
// when they break a rule. Its own failures are one line on `err`. Always
// returns 0.
int run_hook_command(const std::vector<platform::Argument>& arguments, platform::InputStream& in,
                     platform::OutputStream& out, platform::OutputStream& err);

// The `get`, `set` and `unset` sub-commands (element 1 says which): read and
// change settings from the terminal. They open the settings file themselves.
int run_settings_command(const std::vector<platform::Argument>& arguments,
                         platform::OutputStream& out, platform::OutputStream& err);

}  // namespace vs
