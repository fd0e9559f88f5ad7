// Starts the program under test in ways the end-to-end suite cannot reach
// from Linux through Wine's own argument and stream handling:
//
//   command_line_launcher.exe <program> <command line>
//       runs <program> with exactly that command line, which may hold an
//       unpaired surrogate (only a Windows-side CreateProcessW can pass one);
//   command_line_launcher.exe --console-input <program> <command line> <input>
//       the same with standard input read from a new console into which
//       <input> has been typed (key events, so the console delivers Unicode);
//       standard output and standard error stay the launcher's own.
//
// <command line> and <input> are UTF-16 text, four hexadecimal digits per
// code unit ("0061d800" is "a" followed by a lone high surrogate); the
// command line includes the program name. In typed input, U+000D is the
// Enter key. The program inherits the launcher's standard streams; the
// launcher exits with the program's exit status, or with 125 and a message
// on standard error when it cannot run it.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int kLauncherFailure = 125;

int launcher_failure(const char* what, DWORD error = GetLastError()) {
  std::fprintf(stderr, "command_line_launcher: %s (error %lu)\n", what,
               static_cast<unsigned long>(error));
  return kLauncherFailure;
}

std::optional<unsigned> hex_digit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return std::nullopt;
}

// Four hexadecimal digits per UTF-16 unit; nullopt for any other text.
std::optional<std::wstring> units_from_hex(std::wstring_view hex) {
  if (hex.size() % 4 != 0) return std::nullopt;
  std::wstring units;
  for (std::size_t i = 0; i < hex.size(); i += 4) {
    unsigned unit = 0;
    for (std::size_t j = i; j < i + 4; ++j) {
      const std::optional<unsigned> digit = hex_digit(hex[j]);
      if (!digit) return std::nullopt;
      unit = unit * 16 + *digit;
    }
    units.push_back(static_cast<wchar_t>(unit));
  }
  return units;
}

void make_inheritable(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

// Types `text` into the console input behind `input`: a key press and
// release per UTF-16 unit, U+000D being the Enter key.
bool type_into_console(HANDLE input, std::wstring_view text) {
  std::vector<INPUT_RECORD> records;
  for (const wchar_t unit : text) {
    for (const BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD record{};
      record.EventType = KEY_EVENT;
      record.Event.KeyEvent.bKeyDown = down;
      record.Event.KeyEvent.wRepeatCount = 1;
      record.Event.KeyEvent.wVirtualKeyCode = unit == L'\r' ? VK_RETURN : 0;
      record.Event.KeyEvent.uChar.UnicodeChar = unit;
      records.push_back(record);
    }
  }
  DWORD written = 0;
  return records.empty() ||
         (WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written) &&
          written == records.size());
}

// Runs the program with `command_line` and `input` as its standard input;
// returns its exit status.
int run(const std::wstring& program, std::wstring command_line, HANDLE input) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    make_inheritable(handle);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return launcher_failure("CreateProcessW failed");
  }
  CloseHandle(process.hThread);
  DWORD status = kLauncherFailure;
  if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.hProcess, &status)) {
    status = static_cast<DWORD>(launcher_failure("waiting for the program failed"));
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

// A fresh console of this process, its input holding `typed`.
int run_with_console_input(const std::wstring& program, std::wstring command_line,
                           std::wstring_view typed) {
  FreeConsole();
  if (!AllocConsole()) return launcher_failure("AllocConsole failed");
  const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
    return launcher_failure("no console input to type into");
  }
  if (!type_into_console(input, typed)) return launcher_failure("WriteConsoleInputW failed");
  const int status = run(program, std::move(command_line), input);
  CloseHandle(input);
  return status;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments(list, list + (list ? count : 0));
  LocalFree(list);
  const bool console = arguments.size() == 5 && arguments[1] == L"--console-input";
  if (arguments.size() != 3 && !console) {
    std::fputs("usage: command_line_launcher.exe [--console-input] <program> <command line>"
               " [<input>] (texts as hexadecimal UTF-16 units)\n",
               stderr);
    return kLauncherFailure;
  }
  const std::size_t first = console ? 2 : 1;
  std::optional<std::wstring> command_line = units_from_hex(arguments[first + 1]);
  std::optional<std::wstring> typed = console ? units_from_hex(arguments[4]) : std::wstring();
  if (!command_line || !typed) return launcher_failure("a text is not hexadecimal UTF-16 units", 0);
  if (console) return run_with_console_input(arguments[first], std::move(*command_line), *typed);
  return run(arguments[first], std::move(*command_line), GetStdHandle(STD_INPUT_HANDLE));
}
