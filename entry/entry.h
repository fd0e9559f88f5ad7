#pragma once

#include <vector>

#include "platform/platform.h"
#include "settings/settings_file.h"

namespace vs {

// The whole program: loads the settings, chooses the mode, returns the
// process exit status.
int run_program(int argc, char** argv);

// The `check` sub-command: prints the report (pretty form) on `out` or a
// message on `err`; returns 0 passed, 1 violations, 2 otherwise.
int run_check_command(const SettingsDocument& document,
                      const std::vector<platform::Argument>& arguments,
                      platform::OutputStream& out, platform::OutputStream& err);

}  // namespace vs
