// File stamps and lock files on Windows.

#include <utility>

#include "platform/platform.h"
#include "platform/win32/transient_hold.h"
#include "platform/win32/windows_error.h"

namespace vs::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle closed on every path out of a scope.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

bool is_not_found(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

class Win32LockFile final : public LockFile {
 public:
  explicit Win32LockFile(HANDLE file) : file_(file) {}
  ~Win32LockFile() override {
    // Closing the handle drops the lock too, but possibly later; unlock first
    // so that a waiting process gets it at once.
    if (locked_) {
      OVERLAPPED at{};
      UnlockFileEx(file_.get(), 0, 1, 0, &at);
    }
  }

  OsResult<Attempt> try_lock() override {
    OVERLAPPED at{};  // the first byte, whether or not the file has one
    if (LockFileEx(file_.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      locked_ = true;
      return Attempt::kLocked;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Attempt::kBusy;
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return Attempt::kUnsupported;
    return windows_error(error);
  }

 private:
  OwnedHandle file_;
  bool locked_ = false;
};

}  // namespace

OsResult<std::optional<FileStamp>> file_stamp(const NativePath& path, FinalLink final_link) {
  if (has_nul(path)) return std::optional<FileStamp>();
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (final_link == FinalLink::kRefuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  OwnedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               flags, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (is_not_found(error)) return std::optional<FileStamp>();
    return windows_error(error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return last_windows_error();
  FileStamp stamp;
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                             info.ftLastWriteTime.dwLowDateTime);
  return std::optional<FileStamp>(stamp);
}

OsResult<std::unique_ptr<LockFile>> open_lock_file(const NativePath& path) {
  if (has_nul(path)) return windows_error(ERROR_FILE_NOT_FOUND);
  // OPEN_ALWAYS creates the file when missing and never truncates it; the
  // reparse-point flag opens a link at the name itself, refused below, so
  // nothing is created or locked through it. Every share mode, so that the
  // open disturbs no reader, scanner or other server.
  HANDLE opened = INVALID_HANDLE_VALUE;
  const DWORD error = retry_while_held(path, [&] {
    opened = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return opened != INVALID_HANDLE_VALUE;
  });
  if (error != ERROR_SUCCESS) return windows_error(error);
  OwnedHandle file(opened);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return last_windows_error();
  }
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag)) {
    return windows_error(ERROR_CANT_ACCESS_FILE);
  }
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return windows_error(ERROR_ACCESS_DENIED);
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return windows_error(ERROR_INVALID_PARAMETER);
  return std::unique_ptr<LockFile>(std::make_unique<Win32LockFile>(file.release()));
}

}  // namespace vs::platform
