// Process, arguments and environment on POSIX.

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_error.h"

namespace vs::platform {

void prepare_process() {
  // A host that closes our output must see a failed write, not a killed process.
  std::signal(SIGPIPE, SIG_IGN);
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(getpid()); }

std::vector<Argument> command_line_arguments(int argc, char** argv) {
  std::vector<Argument> arguments;
  arguments.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc; ++i) {
    Argument argument;
    argument.text = bytes_to_text(argv[i], &argument.valid);
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::optional<NativePath> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return NativePath(std::string(value));
}

}  // namespace vs::platform
