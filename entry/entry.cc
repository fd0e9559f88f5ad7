#include "entry/entry.h"

#include <string>

#include "server/message_loop.h"
#include "settings/settings_store.h"

namespace vs {

int run_program(int argc, char** argv) {
  platform::prepare_process();
  // The settings load comes first, so a broken file stops both modes before
  // any argument is looked at.
  Result<SettingsStore> store = SettingsStore::open(settings_file_path());
  if (!store.ok()) {
    platform::standard_error().write("Settings: " + store.message() + "\n");
    return 2;
  }
  const std::vector<platform::Argument> arguments = platform::command_line_arguments(argc, argv);
  if (arguments.size() >= 2 && arguments[1].valid && arguments[1].text == "check") {
    // One short run: the settings as loaded above.
    return run_check_command(store->document(), arguments, platform::standard_output(),
                             platform::standard_error());
  }
  // A server runs for days beside others: every tool call sees the file as
  // it is then, and every save lands on top of it.
  run_message_loop(*store, platform::standard_input(), platform::standard_output());
  return 0;
}

}  // namespace vs
