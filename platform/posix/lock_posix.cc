// File stamps and lock files on POSIX.

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/files_disabled.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/scoped_fd.h"

namespace vs::platform {
namespace {

class PosixLockFile final : public LockFile {
 public:
  explicit PosixLockFile(int fd) : fd_(fd) {}

  OsResult<Attempt> try_lock() override {
    for (;;) {
      if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return Attempt::kLocked;
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return Attempt::kBusy;
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOTSUP) return Attempt::kUnsupported;
      return last_posix_error();
    }
  }

 private:
  ScopedFd fd_;  // closing it releases the lock
};

}  // namespace

OsResult<std::optional<FileStamp>> file_stamp(const NativePath& path, FinalLink final_link) {
  if (kFilesDisabled) return posix_error(EACCES);
  if (has_nul(path)) return std::optional<FileStamp>();
  struct stat st;
  const int status = final_link == FinalLink::kRefuse ? ::lstat(path.c_str(), &st)
                                                      : ::stat(path.c_str(), &st);
  if (status != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<FileStamp>();
    return last_posix_error();
  }
  FileStamp stamp;
  stamp.volume = static_cast<std::uint64_t>(st.st_dev);
  stamp.index = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return std::optional<FileStamp>(stamp);
}

OsResult<std::unique_ptr<LockFile>> open_lock_file(const NativePath& path) {
  if (kFilesDisabled) return posix_error(EACCES);
  if (has_nul(path)) return posix_error(ENOENT);
  // Without O_TRUNC an existing file is opened as it is; O_NOFOLLOW refuses a
  // link at the name, dangling or not, so nothing is created through it.
  // O_NONBLOCK keeps a FIFO planted there from stalling the open.
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                     0666));
  if (!fd.valid()) return last_posix_error();
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return last_posix_error();
  if (S_ISDIR(st.st_mode)) return posix_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return posix_error(EINVAL);
  return std::unique_ptr<LockFile>(std::make_unique<PosixLockFile>(fd.release()));
}

}  // namespace vs::platform
