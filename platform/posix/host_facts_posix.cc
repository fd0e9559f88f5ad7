// Facts about this program and this machine on POSIX.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/files_disabled.h"
#include "platform/posix/posix_error.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace vs::platform {
namespace {

OsResult<NativePath> current_folder() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return NativePath(buffer);
    }
    if (errno != ERANGE) return last_posix_error();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

OsFamily os_family() {
#if defined(__APPLE__)
  return OsFamily::kMac;
#else
  return OsFamily::kLinux;
#endif
}

OsResult<NativePath> executable_path() {
#if defined(__APPLE__)
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return posix_error(ENAMETOOLONG);
  buffer.resize(buffer.find('\0'));
  return NativePath(buffer);
#else
  // The kernel's own record of the executable: the file that was started,
  // links resolved, whatever argv[0] says.
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return last_posix_error();
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return NativePath(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
#endif
}

OsResult<NativePath> absolute_path(const NativePath& path) {
  if (has_nul(path)) return posix_error(ENOENT);
  if (!path.native().empty() && path.native().front() == '/') return path;
  OsResult<NativePath> folder = current_folder();
  if (!folder.ok()) return folder;
  if (path.native().empty()) return folder;
  return join_path(folder.value(), path);
}

}  // namespace vs::platform
