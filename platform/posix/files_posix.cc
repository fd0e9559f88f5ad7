// Files and folders on POSIX.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/files_disabled.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/scoped_fd.h"

namespace vs::platform {
namespace {

class DirCloser {
 public:
  explicit DirCloser(DIR* dir) : dir_(dir) {}
  DirCloser(const DirCloser&) = delete;
  DirCloser& operator=(const DirCloser&) = delete;
  ~DirCloser() {
    if (dir_ != nullptr) closedir(dir_);
  }

 private:
  DIR* dir_;
};

const char* c_path(const NativePath& path) { return path.c_str(); }

// A regular file is the only thing we read; folders keep their own error.
OsStatus require_regular(mode_t mode) {
  if (S_ISREG(mode)) return Done{};
  if (S_ISDIR(mode)) return posix_error(EISDIR);
  return posix_error(EINVAL);
}

// Only root may give a file away; for anyone else the file is theirs
// already, as the file it replaces was theirs or they could not replace it.
bool runs_as_root() { return ::geteuid() == 0; }

class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}

  OsStatus write_all(std::string_view data) override {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_.get(), data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return last_posix_error();
      if (n == 0) return OsError{"failed to write whole buffer"};
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return Done{};
  }

  OsStatus sync() override {
    if (::fsync(fd_.get()) != 0) return last_posix_error();
    return Done{};
  }

  OsStatus close() override {
    if (!fd_.valid()) return Done{};
    if (fd_.reset() != 0) return last_posix_error();
    return Done{};
  }

  OsResult<bool> take_attributes_of(const NativePath& model) override {
    if (has_nul(model)) return posix_error(ENOENT);
    struct stat st;
    if (::stat(c_path(model), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return false;
      return last_posix_error();
    }
    // Owner first: a change of owner clears the set-id bits, which the
    // mode then puts back.
    if (OsStatus owned = take_owner(st); !owned.ok()) return owned.error();
    if (::fchmod(fd_.get(), st.st_mode & 07777) != 0) return last_posix_error();
    return true;
  }

  OsStatus take_owner_of_folder(const NativePath& folder) override {
    if (!runs_as_root()) return Done{};
    struct stat st;
    if (::stat(c_path(folder.empty() ? NativePath(".") : folder), &st) != 0) return last_posix_error();
    return take_owner(st);
  }

 private:
  OsStatus take_owner(const struct stat& model) {
    if (!runs_as_root()) return Done{};
    if (::fchown(fd_.get(), model.st_uid, model.st_gid) != 0) return last_posix_error();
    return Done{};
  }

  ScopedFd fd_;
};

bool names_folder(const NativePath& path) {
  struct stat st;
  return ::stat(c_path(path), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the rename durable: the folder entry itself reaches the disk.
OsStatus sync_parent_folder(const NativePath& destination) {
  const std::optional<NativePath> parent = parent_as_written(destination);
  const NativePath folder = parent && !parent->empty() ? *parent : NativePath(".");
  ScopedFd fd(::open(c_path(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return last_posix_error();
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return last_posix_error();
  return Done{};
}

}  // namespace

OsResult<FileType> file_type(const NativePath& path) {
  if (kFilesDisabled) return posix_error(EACCES);
  if (has_nul(path)) return posix_error(ENOENT);
  struct stat st;
  if (::stat(c_path(path), &st) != 0) return last_posix_error();
  if (S_ISREG(st.st_mode)) return FileType::kRegular;
  if (S_ISDIR(st.st_mode)) return FileType::kDirectory;
  return FileType::kOther;
}

OsResult<NativePath> canonical_path(const NativePath& path) {
  if (kFilesDisabled) return posix_error(EACCES);
  if (has_nul(path) || path.empty()) return posix_error(ENOENT);
  char* resolved = ::realpath(c_path(path), nullptr);
  if (resolved == nullptr) return last_posix_error();
  NativePath result{std::string(resolved)};
  std::free(resolved);
  return result;
}

OsResult<std::string> read_file(const NativePath& path, std::size_t max_bytes,
                                FinalLink final_link) {
  if (kFilesDisabled) return posix_error(EACCES);
  if (has_nul(path)) return posix_error(ENOENT);
  struct stat st;
  const bool refuse_link = final_link == FinalLink::kRefuse;
  if ((refuse_link ? ::lstat(c_path(path), &st) : ::stat(c_path(path), &st)) != 0) {
    return last_posix_error();
  }
  if (refuse_link && S_ISLNK(st.st_mode)) return posix_error(ELOOP);
  if (OsStatus kind = require_regular(st.st_mode); !kind.ok()) return kind.error();

  // Non-blocking, so that a file swapped for a FIFO after the check above
  // cannot stall the open; the handle is checked again below.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (refuse_link) flags |= O_NOFOLLOW;
  ScopedFd fd(::open(c_path(path), flags));
  if (!fd.valid()) return last_posix_error();
  if (::fstat(fd.get(), &st) != 0) return last_posix_error();
  if (OsStatus kind = require_regular(st.st_mode); !kind.ok()) return kind.error();

  std::string bytes;
  const auto expected = static_cast<std::size_t>(st.st_size);
  bytes.resize(std::min(max_bytes, expected) + (expected < max_bytes ? 1 : 0));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled >= max_bytes) break;
      bytes.resize(std::min(max_bytes, std::max<std::size_t>(filled * 2, 4096)));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_posix_error();
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

OsResult<std::vector<DirectoryEntry>> list_directory(const NativePath& folder) {
  if (kFilesDisabled) return posix_error(EACCES);
  if (has_nul(folder)) return posix_error(ENOENT);
  DIR* dir = ::opendir(c_path(folder));
  if (dir == nullptr) return last_posix_error();
  DirCloser closer(dir);
  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return last_posix_error();
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry item;
    item.name = NativePath(name);
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat(c_path(join_path(folder, item.name)), &st) != 0) return last_posix_error();
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    item.is_link = type == DT_LNK;
    item.is_directory = type == DT_DIR;
    entries.push_back(std::move(item));
  }
  return entries;
}

OsStatus create_directories(const NativePath& folder) {
  if (kFilesDisabled) return posix_error(EACCES);
  if (has_nul(folder)) return posix_error(ENOENT);
  // Try the folder itself first and walk up only while ancestors are
  // missing; then create the missing ones, outermost first.
  std::vector<NativePath> missing;
  NativePath current = folder;
  for (;;) {
    if (current.empty() || ::mkdir(c_path(current), 0777) == 0) break;
    const int error = errno;
    if (names_folder(current)) break;
    if (error != ENOENT) return posix_error(error);
    missing.push_back(current);
    const std::optional<NativePath> parent = parent_as_written(current);
    if (!parent) return posix_error(error);
    current = *parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(c_path(*it), 0777) != 0 && !(errno == EEXIST && names_folder(*it))) {
      return last_posix_error();
    }
  }
  return Done{};
}

OsResult<std::unique_ptr<WritableFile>> create_new_file(const NativePath& path) {
  if (kFilesDisabled) return posix_error(EACCES);
  if (has_nul(path)) return posix_error(ENOENT);
  // Whatever holds the name now (a stale file, a planted link) goes first;
  // O_EXCL | O_NOFOLLOW then guarantees a fresh file of our own.
  ::unlink(c_path(path));
  const int fd = ::open(c_path(path), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return last_posix_error();
  return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(fd));
}

OsStatus replace_by_rename(const NativePath& from, const NativePath& to) {
  if (kFilesDisabled) return posix_error(EACCES);
  if (has_nul(from) || has_nul(to)) return posix_error(ENOENT);
  struct stat st;
  if (::lstat(c_path(to), &st) == 0 && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode) &&
      (st.st_mode & S_IWUSR) == 0) {
    return posix_error(EACCES);  // a read-only destination is kept, as on Windows
  }
  if (::rename(c_path(from), c_path(to)) != 0) return last_posix_error();
  return sync_parent_folder(to);
}

OsStatus take_owner_of_folder(const NativePath& path, const NativePath& folder) {
  if (kFilesDisabled) return posix_error(EACCES);
  if (has_nul(path) || has_nul(folder)) return posix_error(ENOENT);
  if (!runs_as_root()) return Done{};
  struct stat st;
  if (::stat(c_path(folder.empty() ? NativePath(".") : folder), &st) != 0) return last_posix_error();
  if (::lchown(c_path(path), st.st_uid, st.st_gid) != 0) return last_posix_error();
  return Done{};
}

void remove_file(const NativePath& path) {
  if (!kFilesDisabled && !has_nul(path)) ::unlink(c_path(path));
}

}  // namespace vs::platform
