// The `get`, `set` and `unset` sub-commands. Placeholder until they land.

#include "entry/entry.h"

namespace vs {

int run_settings_command(const std::vector<platform::Argument>&, platform::OutputStream&,
                         platform::OutputStream& err) {
  err.write("get, set and unset are not available yet\n");
  return 2;
}

}  // namespace vs
