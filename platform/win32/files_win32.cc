// Files and folders on Windows.

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/transient_hold.h"
#include "platform/win32/windows_error.h"

namespace vs::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Owns a handle closed by `Close` (CloseHandle, FindClose); closes it on
// every path out of a scope.
template <BOOL(WINAPI* Close)(HANDLE)>
class Scoped {
 public:
  explicit Scoped(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Scoped(Scoped&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Scoped& operator=(Scoped&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  ~Scoped() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Closes the handle; false when closing failed.
  bool reset() {
    const bool closed = !valid() || Close(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

using ScopedHandle = Scoped<CloseHandle>;
using ScopedFind = Scoped<FindClose>;

bool names_folder(const NativePath& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens a file or folder for metadata only, following links; any sharing
// mode is allowed so that the open disturbs nobody.
OsResult<ScopedHandle> open_for_metadata(const NativePath& path) {
  ScopedHandle handle(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return last_windows_error();
  return handle;
}

FileType type_of(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileType::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileType::kOther;
  return FileType::kRegular;
}

// True when both handles are open on one file: the same volume and the same
// 128-bit file id (64-bit file indexes are not unique on every file system).
// A file system that reports an all-zero id proves nothing, so that counts
// as another file.
bool same_file(HANDLE a, HANDLE b) {
  FILE_ID_INFO first{}, second{};
  const SystemCalls& calls = system_calls();
  if (!calls.file_information(a, FileIdInfo, &first, sizeof first) ||
      !calls.file_information(b, FileIdInfo, &second, sizeof second)) {
    return false;
  }
  constexpr FILE_ID_128 kNoId{};
  return std::memcmp(&first.FileId, &kNoId, sizeof kNoId) != 0 &&
         first.VolumeSerialNumber == second.VolumeSerialNumber &&
         std::memcmp(&first.FileId, &second.FileId, sizeof first.FileId) == 0;
}

// Opens a file for reading, waiting a moment for one that a scanner, an
// indexer or another program holds open without sharing.
OsResult<ScopedHandle> open_data(const NativePath& path, DWORD flags) {
  ScopedHandle file;
  const DWORD error = retry_while_held(path, [&] {
    file = ScopedHandle(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | flags, nullptr));
    return file.valid();
  });
  if (error != ERROR_SUCCESS) return windows_error(error);
  // Only a disk file is read: a console, pipe or device could block or never end.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return windows_error(ERROR_INVALID_PARAMETER);
  return file;
}

// Opens a file for reading. With FinalLink::kRefuse the last name is not
// followed: a symbolic link or junction there (a name-surrogate reparse
// point) fails with ERROR_CANT_ACCESS_FILE.
OsResult<ScopedHandle> open_for_reading(const NativePath& path, FinalLink final_link) {
  if (final_link == FinalLink::kFollow) return open_data(path, 0);
  OsResult<ScopedHandle> own = open_data(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (!own.ok()) return own;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!system_calls().file_information(own.value().get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return last_windows_error();
  }
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return own;
  if (IsReparseTagNameSurrogate(tag.ReparseTag)) return windows_error(ERROR_CANT_ACCESS_FILE);
  // Any other reparse point (a cloud placeholder, a deduplicated or
  // compressed file) keeps its data behind a filter that the open above
  // bypassed. Read through a normal open, provided it reaches the same file
  // and not a link swapped in meanwhile.
  OsResult<ScopedHandle> followed = open_data(path, 0);
  if (!followed.ok()) return followed;
  if (!same_file(own.value().get(), followed.value().get())) {
    return windows_error(ERROR_CANT_ACCESS_FILE);
  }
  return followed;
}

// Reads until the end of the file or until `max_bytes` bytes are held.
OsResult<std::string> read_up_to(HANDLE file, std::size_t max_bytes) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::string bytes;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    bytes.reserve(std::min(max_bytes, static_cast<std::size_t>(size.QuadPart)));
  }
  while (bytes.size() < max_bytes) {
    const std::size_t filled = bytes.size();
    const DWORD wanted = static_cast<DWORD>(std::min(kChunk, max_bytes - filled));
    bytes.resize(filled + wanted);
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + filled, wanted, &got, nullptr)) return last_windows_error();
    bytes.resize(filled + got);
    if (got == 0) break;
  }
  return bytes;
}

// The final path of an open file or folder, in extended-length form: the
// normalised name on its drive letter ("\\?\C:\..."). Two kinds of machine
// refuse that and get a weaker form instead, so that an existing folder
// always has a key:
// - a share whose parent folder the user cannot read refuses the normalised
//   name (access denied): the name as opened is then the final one;
// - a volume without a drive letter (mounted in a folder only, some RAM
//   disks and user-mode file systems) has no drive-letter form (errors 1, 3
//   or 1005): the volume's GUID form "\\?\Volume{...}\..." names it.
OsResult<NativePath> final_path(HANDLE handle) {
  DWORD name = FILE_NAME_NORMALIZED;
  DWORD volume = VOLUME_NAME_DOS;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = system_calls().final_path_name(
        handle, buffer.data(), static_cast<DWORD>(buffer.size()), name | volume);
    if (length == 0) {
      const DWORD error = GetLastError();
      if (error == ERROR_ACCESS_DENIED && name == FILE_NAME_NORMALIZED) {
        name = FILE_NAME_OPENED;
        continue;
      }
      const bool no_drive_letter = error == ERROR_INVALID_FUNCTION ||
                                   error == ERROR_PATH_NOT_FOUND ||
                                   error == ERROR_UNRECOGNIZED_VOLUME;
      if (no_drive_letter && volume == VOLUME_NAME_DOS) {
        volume = VOLUME_NAME_GUID;
        continue;
      }
      return windows_error(error);
    }
    // Success gives the length without the terminator; too small a buffer,
    // the size needed with it.
    if (length < buffer.size()) {
      buffer.resize(length);
      return NativePath(std::move(buffer));
    }
    buffer.resize(length);
  }
}

DirectoryEntry entry_of(const WIN32_FIND_DATAW& data) {
  DirectoryEntry entry;
  entry.name = NativePath(std::wstring(data.cFileName));
  // dwReserved0 holds the reparse tag; only name surrogates (symbolic links,
  // junctions) are links, other reparse points are ordinary entries.
  entry.is_link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                  IsReparseTagNameSurrogate(data.dwReserved0);
  entry.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return entry;
}

class Win32WritableFile final : public WritableFile {
 public:
  explicit Win32WritableFile(ScopedHandle file) : file_(std::move(file)) {}

  OsStatus write_all(std::string_view data) override {
    while (!data.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(file_.get(), data.data(), chunk, &written, nullptr)) return last_windows_error();
      if (written == 0) return OsError{"failed to write whole buffer"};
      data.remove_prefix(written);
    }
    return Done{};
  }

  OsStatus sync() override {
    if (!FlushFileBuffers(file_.get())) return last_windows_error();
    return Done{};
  }

  OsStatus close() override {
    if (!file_.reset()) return last_windows_error();
    return Done{};
  }

  // Windows has no owner to hand over here: a file created by an
  // administrator for another user gets the access rules its folder passes
  // on, which in a user's profile give that user full control; MoveFileExW
  // then puts it in place with those rules, not the replaced file's own.
  OsResult<bool> take_attributes_of(const NativePath& model) override {
    if (has_nul(model)) return windows_error(ERROR_FILE_NOT_FOUND);
    if (GetFileAttributesW(model.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    return windows_error(error);
  }

  OsStatus take_owner_of_folder(const NativePath&) override { return Done{}; }

 private:
  ScopedHandle file_;
};

}  // namespace

OsResult<FileType> file_type(const NativePath& path) {
  if (has_nul(path)) return windows_error(ERROR_FILE_NOT_FOUND);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_windows_error();
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return type_of(attributes);
  // A link's own attributes describe the link: ask the file it leads to.
  OsResult<ScopedHandle> target = open_for_metadata(path);
  if (!target.ok()) return target.error();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(target.value().get(), &info)) return last_windows_error();
  return type_of(info.dwFileAttributes);
}

OsResult<NativePath> canonical_path(const NativePath& path) {
  if (has_nul(path)) return windows_error(ERROR_FILE_NOT_FOUND);
  OsResult<ScopedHandle> handle = open_for_metadata(path);
  if (!handle.ok()) return handle.error();
  return final_path(handle.value().get());
}

OsResult<std::string> read_file(const NativePath& path, std::size_t max_bytes,
                                FinalLink final_link) {
  if (has_nul(path)) return windows_error(ERROR_FILE_NOT_FOUND);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_windows_error();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return windows_error(ERROR_ACCESS_DENIED);
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return windows_error(ERROR_INVALID_PARAMETER);
  OsResult<ScopedHandle> file = open_for_reading(path, final_link);
  if (!file.ok()) return file.error();
  return read_up_to(file.value().get(), max_bytes);
}

OsResult<std::vector<DirectoryEntry>> list_directory(const NativePath& folder) {
  if (has_nul(folder)) return windows_error(ERROR_FILE_NOT_FOUND);
  const NativePath pattern = join_path(folder, NativePath(L"*"));
  WIN32_FIND_DATAW data;
  ScopedFind search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  std::vector<DirectoryEntry> entries;
  if (!search.valid()) {
    const DWORD error = GetLastError();
    // A folder without even "." and ".." (the root of an empty drive).
    if (error == ERROR_FILE_NOT_FOUND && names_folder(folder)) return entries;
    return windows_error(error);
  }
  do {
    const std::wstring_view name(data.cFileName);
    if (name != L"." && name != L"..") entries.push_back(entry_of(data));
  } while (FindNextFileW(search.get(), &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) return last_windows_error();
  return entries;
}

OsStatus create_directories(const NativePath& folder) {
  if (has_nul(folder)) return windows_error(ERROR_FILE_NOT_FOUND);
  // Try the folder itself first and walk up only while ancestors are
  // missing; then create the missing ones, outermost first.
  std::vector<NativePath> missing;
  NativePath current = folder;
  for (;;) {
    if (current.empty() || CreateDirectoryW(current.c_str(), nullptr)) break;
    const DWORD error = GetLastError();
    if (names_folder(current)) break;
    if (error != ERROR_PATH_NOT_FOUND) return windows_error(error);
    missing.push_back(current);
    const std::optional<NativePath> parent = parent_as_written(current);
    if (!parent) return windows_error(error);
    current = *parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!CreateDirectoryW(it->c_str(), nullptr) && !names_folder(*it)) return last_windows_error();
  }
  return Done{};
}

OsResult<std::unique_ptr<WritableFile>> create_new_file(const NativePath& path) {
  if (has_nul(path)) return windows_error(ERROR_FILE_NOT_FOUND);
  // Whatever holds the name now (a stale file, a planted link) goes first;
  // CREATE_NEW then guarantees a fresh file of our own. While a scanner holds
  // a stale file, its deletion is refused, or stays pending and keeps the
  // name taken until the scanner lets go: the name still being taken is then
  // that hold, and both steps are tried again for a moment.
  ScopedHandle file;
  const DWORD error = retry_while_held(path, [&] {
    const bool deleted = DeleteFileW(path.c_str()) != 0;
    const DWORD refusal = deleted ? ERROR_ACCESS_DENIED : GetLastError();
    file = ScopedHandle(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) return true;
    if (GetLastError() == ERROR_FILE_EXISTS) {
      SetLastError(held_for_a_moment(refusal, path) ? refusal : ERROR_FILE_EXISTS);
    }
    return false;
  });
  if (error != ERROR_SUCCESS) return windows_error(error);
  return std::unique_ptr<WritableFile>(std::make_unique<Win32WritableFile>(std::move(file)));
}

OsStatus replace_by_rename(const NativePath& from, const NativePath& to) {
  if (has_nul(from) || has_nul(to)) return windows_error(ERROR_FILE_NOT_FOUND);
  // Another process saving the same file holds the destination for a moment
  // (its own rename onto it, or a read of it): two processes saving at once
  // must both succeed, the later one winning. Replace-existing and
  // write-through: the call returns once the move is on disk.
  const DWORD error = retry_while_held(to, [&] {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
  if (error != ERROR_SUCCESS) return windows_error(error);
  return Done{};
}

OsStatus take_owner_of_folder(const NativePath&, const NativePath&) { return Done{}; }

void remove_file(const NativePath& path) {
  if (!has_nul(path)) DeleteFileW(path.c_str());
}

}  // namespace vs::platform
