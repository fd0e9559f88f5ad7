// The `sync` sub-command. Placeholder until the command lands.

#include "entry/entry.h"

namespace vs {

int run_sync_command(const SettingsDocument&, const std::vector<platform::Argument>&,
                     platform::OutputStream&, platform::OutputStream& err) {
  err.write("sync is not available yet\n");
  return 2;
}

}  // namespace vs
