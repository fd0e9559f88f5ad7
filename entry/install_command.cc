// The `install` and `uninstall` sub-commands. Placeholder until they land.

#include "entry/entry.h"

namespace vs {

int run_install_command(const std::vector<platform::Argument>&, platform::OutputStream&,
                        platform::OutputStream& err) {
  err.write("install is not available yet\n");
  return 2;
}

}  // namespace vs
