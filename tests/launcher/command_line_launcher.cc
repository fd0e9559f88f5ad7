// Starts the program under test in ways the end-to-end suite cannot reach
// from Linux through Wine's own argument and stream handling:
//
//   command_line_launcher.exe <program> <command line>
//       runs <program> with exactly that command line, which may hold an
//       unpaired surrogate (only a Windows-side CreateProcessW can pass one);
//   command_line_launcher.exe --console-input <program> <command line> <input>
//       the same with standard input read from a new console into which
//       <input> has been typed (key events, so the console delivers Unicode);
//       standard output and standard error stay the launcher's own;
//   command_line_launcher.exe --hold <file> <milliseconds> <program> <command line>
//       the same with <file> held open without any sharing from before the
//       program starts until <milliseconds> have passed (a scanner's hold);
//   command_line_launcher.exe --pipe <kind> <program> <command line>
//       the same with standard input and output on pipes of <kind>, the
//       launcher's own standard input sent line by line with a pause after
//       each line, and the program's output copied to the launcher's own:
//         nowait          both pipes non-blocking, output read only after a
//                         pause, so the program meets an empty and a full pipe;
//         nowait-locked   the same, with an input handle that may not change
//                         its mode;
//         message         input a message-mode pipe, one message per line;
//         message-locked  the same, with an input handle that may not change
//                         its mode (a line longer than a read then arrives in
//                         parts);
//   command_line_launcher.exe --manifest <program>
//       prints the application manifest embedded in <program>.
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
#include <cstdlib>
#include <optional>
#include <thread>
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

// Starts the program with `command_line` and the given standard streams;
// nullopt (after a message) when it cannot be started.
std::optional<HANDLE> start(const std::wstring& program, std::wstring command_line, HANDLE input,
                            HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE)) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    make_inheritable(handle);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    launcher_failure("CreateProcessW failed");
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Waits for the program and returns its exit status.
int finish(HANDLE process) {
  DWORD status = kLauncherFailure;
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process, &status)) {
    status = static_cast<DWORD>(launcher_failure("waiting for the program failed"));
  }
  CloseHandle(process);
  return static_cast<int>(status);
}

// Runs the program with `command_line` and `input` as its standard input;
// returns its exit status.
int run(const std::wstring& program, std::wstring command_line, HANDLE input) {
  const std::optional<HANDLE> process = start(program, std::move(command_line), input);
  return process ? finish(*process) : kLauncherFailure;
}

// Runs the program while `file` is held open without sharing for the first
// `milliseconds`.
int run_holding(const std::wstring& program, std::wstring command_line, const std::wstring& file,
                DWORD milliseconds) {
  const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return launcher_failure("the file to hold cannot be opened");
  const std::optional<HANDLE> process =
      start(program, std::move(command_line), GetStdHandle(STD_INPUT_HANDLE));
  if (process) WaitForSingleObject(*process, milliseconds);
  CloseHandle(held);
  return process ? finish(*process) : kLauncherFailure;
}

// The launcher's whole standard input.
std::string read_all_input() {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// A copy of `handle` that may read but not change the pipe's mode.
HANDLE read_only_copy(HANDLE handle) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, GENERIC_READ, FALSE, 0);
  return copy;
}

// Writes `bytes` whole to a pipe, also when it is non-blocking.
bool write_whole(HANDLE pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return false;
    }
    if (written == 0) Sleep(1);
    bytes.remove_prefix(written);
  }
  return true;
}

constexpr DWORD kPipePauseMs = 200;

// The program's input and output for --pipe: the program's ends and the
// launcher's. Handles are left open for the process's life.
struct Pipes {
  HANDLE program_input = INVALID_HANDLE_VALUE, program_output = INVALID_HANDLE_VALUE;
  HANDLE send = INVALID_HANDLE_VALUE, receive = INVALID_HANDLE_VALUE;
};

std::optional<Pipes> make_pipes(std::wstring_view kind) {
  const bool nowait = kind == L"nowait" || kind == L"nowait-locked";
  const bool message = kind == L"message" || kind == L"message-locked";
  const bool locked = kind.size() > 7 && kind.substr(kind.size() - 7) == L"-locked";
  if (!nowait && !message) return std::nullopt;
  Pipes pipes;
  // A small output pipe fills up with the first long response.
  if (!CreatePipe(&pipes.receive, &pipes.program_output, nullptr, nowait ? 512 : 0)) return std::nullopt;
  if (nowait) {
    if (!CreatePipe(&pipes.program_input, &pipes.send, nullptr, 0)) return std::nullopt;
  } else {
    const std::wstring name = L"\\\\.\\pipe\\velmora-launcher-" + std::to_wstring(GetCurrentProcessId());
    pipes.send = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 0, 0,
                                  nullptr);
    pipes.program_input = CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (pipes.send == INVALID_HANDLE_VALUE || pipes.program_input == INVALID_HANDLE_VALUE) {
      return std::nullopt;
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(pipes.program_input, &mode, nullptr, nullptr)) return std::nullopt;
  }
  if (nowait) {
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!SetNamedPipeHandleState(pipes.program_input, &mode, nullptr, nullptr) ||
        !SetNamedPipeHandleState(pipes.program_output, &mode, nullptr, nullptr)) {
      return std::nullopt;
    }
  }
  if (locked) pipes.program_input = read_only_copy(pipes.program_input);
  return pipes;
}

// Runs the program on pipes of `kind` (see the top of this file).
int run_on_pipes(const std::wstring& program, std::wstring command_line, std::wstring_view kind) {
  const std::string input = read_all_input();
  const std::optional<Pipes> pipes = make_pipes(kind);
  if (!pipes) return launcher_failure("the pipes cannot be made");
  const std::optional<HANDLE> process =
      start(program, std::move(command_line), pipes->program_input, pipes->program_output);
  if (!process) return kLauncherFailure;
  CloseHandle(pipes->program_output);
  std::thread copy([receive = pipes->receive] {
    Sleep(2 * kPipePauseMs);  // the program's first responses meet a full pipe
    char buffer[4096];
    DWORD got = 0;
    DWORD written = 0;
    while (ReadFile(receive, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer, got, &written, nullptr);
    }
  });
  for (std::size_t start_of_line = 0; start_of_line < input.size();) {
    const std::size_t end = std::min(input.find('\n', start_of_line), input.size() - 1) + 1;
    write_whole(pipes->send, std::string_view(input).substr(start_of_line, end - start_of_line));
    start_of_line = end;
    Sleep(kPipePauseMs);  // the program meets an empty pipe
  }
  CloseHandle(pipes->send);
  const int status = finish(*process);
  copy.join();
  return status;
}

// Prints the application manifest of `program` (resource 1 of type 24).
int print_manifest(const std::wstring& program) {
  const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return launcher_failure("the program cannot be loaded as data");
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (found == nullptr) return launcher_failure("the program has no manifest");
  const HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return launcher_failure("the manifest cannot be read");
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, SizeofResource(module, found), &written, nullptr);
  return 0;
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

int usage() {
  std::fputs("usage: command_line_launcher.exe [--console-input | --hold <file> <milliseconds> |"
             " --pipe <kind>] <program> <command line> [<input>] (texts as hexadecimal UTF-16"
             " units); command_line_launcher.exe --manifest <program>\n",
             stderr);
  return kLauncherFailure;
}

int main() {
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments(list, list + (list ? count : 0));
  LocalFree(list);
  const std::wstring mode = arguments.size() > 1 ? arguments[1] : L"";
  if (mode == L"--manifest" && arguments.size() == 3) return print_manifest(arguments[2]);
  // Options before the program and its command line, and texts after them.
  const std::size_t options = mode == L"--console-input" ? 1 : mode == L"--hold" ? 3 : mode == L"--pipe" ? 2 : 0;
  const std::size_t texts = mode == L"--console-input" ? 1 : 0;
  if (arguments.size() != 3 + options + texts) return usage();
  const std::size_t first = 1 + options;
  std::optional<std::wstring> command_line = units_from_hex(arguments[first + 1]);
  std::optional<std::wstring> typed = texts ? units_from_hex(arguments[first + 2]) : std::wstring();
  if (!command_line || !typed) return launcher_failure("a text is not hexadecimal UTF-16 units", 0);
  const std::wstring& program = arguments[first];
  if (mode == L"--console-input") return run_with_console_input(program, std::move(*command_line), *typed);
  if (mode == L"--hold") {
    const DWORD milliseconds = static_cast<DWORD>(std::wcstoul(arguments[3].c_str(), nullptr, 10));
    return run_holding(program, std::move(*command_line), arguments[2], milliseconds);
  }
  if (mode == L"--pipe") return run_on_pipes(program, std::move(*command_line), arguments[2]);
  return run(program, std::move(*command_line), GetStdHandle(STD_INPUT_HANDLE));
}
