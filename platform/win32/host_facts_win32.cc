// Facts about this program and this machine on Windows.

#include <string>

#include "platform/platform.h"
#include "platform/win32/windows_error.h"

namespace vs::platform {

OsFamily os_family() { return OsFamily::kWindows; }

OsResult<NativePath> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return last_windows_error();
    // A full buffer means the name was cut short: try again with more room.
    if (n < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(n);
      return NativePath(buffer);
    }
    if (buffer.size() >= 32768) return windows_error(ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(buffer.size() * 2);
  }
}

OsResult<NativePath> absolute_path(const NativePath& path) {
  if (has_nul(path)) return windows_error(ERROR_FILE_NOT_FOUND);
  const std::wstring input = path.native().empty() ? std::wstring(L".") : path.native();
  for (DWORD size = MAX_PATH;;) {
    std::wstring buffer(size, L'\0');
    const DWORD n = GetFullPathNameW(input.c_str(), size, buffer.data(), nullptr);
    if (n == 0) return last_windows_error();
    if (n < size) {
      buffer.resize(n);
      return NativePath(buffer);
    }
    size = n;
  }
}

}  // namespace vs::platform
