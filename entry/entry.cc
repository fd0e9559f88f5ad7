#include "entry/entry.h"

#include <string>

#include "server/message_loop.h"
#include "settings/settings_file.h"

namespace vs {

int run_program(int argc, char** argv) {
  platform::prepare_process();
  // The settings load comes first, so a broken file stops both modes before
  // any argument is looked at.
  Result<SettingsDocument> document = load_settings(settings_file_path());
  if (!document.ok()) {
    platform::standard_error().write("Settings: " + document.message() + "\n");
    return 2;
  }
  const std::vector<platform::Argument> arguments = platform::command_line_arguments(argc, argv);
  if (arguments.size() >= 2 && arguments[1].valid && arguments[1].text == "check") {
    return run_check_command(*document, arguments, platform::standard_output(),
                             platform::standard_error());
  }
  run_message_loop(*document, platform::standard_input(), platform::standard_output());
  return 0;
}

}  // namespace vs
