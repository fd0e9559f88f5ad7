// Takes the settings lock from the Windows side, where a Linux flock does not
// reach (Wine keeps Windows byte-range locks in its own server):
//
//   lock_holder.exe <lock file>
//       opens <lock file> (created when missing) with every share mode,
//       waits for an exclusive lock on its first byte the way the program
//       takes it, writes "locked" and a line feed on standard output, and
//       holds the lock until standard input ends; then it exits with 0.
//
// Exits with 125 and a message on standard error when it cannot.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

namespace {

constexpr int kHolderFailure = 125;

int holder_failure(const char* what) {
  std::fprintf(stderr, "lock_holder: %s failed with error %lu\n", what, GetLastError());
  return kHolderFailure;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) {
    std::fprintf(stderr, "usage: lock_holder.exe <lock file>\n");
    return kHolderFailure;
  }
  HANDLE file = CreateFileW(arguments[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return holder_failure("CreateFileW");
  OVERLAPPED at{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return holder_failure("LockFileEx");
  DWORD written = 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!WriteFile(out, "locked\n", 7, &written, nullptr) || written != 7) return holder_failure("WriteFile");
  char buffer[256];
  DWORD got = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
  return 0;
}
