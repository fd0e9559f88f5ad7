// Process, arguments and environment on Windows.

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>

#include "platform/platform.h"
#include "platform/win32/windows_error.h"

#include <shellapi.h>

namespace vs::platform {
namespace {

struct LocalFreer {
  void operator()(LPWSTR* list) const { LocalFree(list); }
};

// The C runtime's own view of the arguments, from the ANSI code page; used
// only when the system cannot split the command line (out of memory).
std::vector<Argument> arguments_from_runtime(int argc, char** argv) {
  std::vector<Argument> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back({to_utf8(to_utf16(argv[i], CP_ACP)), true});
  return arguments;
}

}  // namespace

void prepare_process() {
  // Text mode would turn "\n" into "\r\n" on the way out and stop input at a
  // Ctrl+Z byte; the standard streams carry bytes unchanged.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::uint32_t process_id() { return GetCurrentProcessId(); }

std::vector<Argument> command_line_arguments(int argc, char** argv) {
  int count = 0;
  std::unique_ptr<LPWSTR, LocalFreer> list(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!list) return arguments_from_runtime(argc, argv);
  std::vector<Argument> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::wstring_view argument(list.get()[i]);
    arguments.push_back({to_utf8(argument), !has_unpaired_surrogate(argument)});
  }
  return arguments;
}

std::optional<NativePath> environment_path(const char* name) {
  const std::wstring wide_name = to_utf16(name);
  for (;;) {
    // The size query counts the terminator, so a variable defined with an
    // empty value reports 1; only an undefined one reports 0.
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    if (length < size) {
      value.resize(length);
      return NativePath(std::move(value));
    }
  }
}

}  // namespace vs::platform
