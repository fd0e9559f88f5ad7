#pragma once

// The only interface to the operating system. One implementation per
// platform (platform/posix, platform/win32), chosen by the build; no other
// file includes an OS header or branches on the platform.
//
// Paths are NativePath values: bytes on POSIX, UTF-16 on Windows. Shared code
// never converts or joins them itself: it uses the functions below, so the
// real native path is what every file operation sees, and lossy text is made
// only for display and keys.
//
// Failures carry the operating-system error text, "<system message> (os
// error N)", built by one translator per platform.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vs::platform {

using NativePath = std::filesystem::path;

// "<system message> (os error N)".
struct OsError {
  std::string text;
};

template <typename T>
class [[nodiscard]] OsResult {
 public:
  OsResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  OsResult(OsError error) : state_(std::in_place_index<1>, std::move(error)) {}
  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const OsError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, OsError> state_;
};

struct Done {};
using OsStatus = OsResult<Done>;

// ---------------------------------------------------------------- process

// Prepares the process: POSIX ignores SIGPIPE (a closed output is a failed
// write, not a death); Windows puts the standard streams in binary mode.
void prepare_process();

std::uint32_t process_id();

// One command-line argument as UTF-8 text. `valid` is false when the
// argument is not valid Unicode (POSIX: not UTF-8; Windows: an unpaired
// surrogate); `text` then holds a lossy rendering.
struct Argument {
  std::string text;
  bool valid = true;
};

// The argument list, element 0 being the program. POSIX takes argv as it is;
// Windows splits GetCommandLineW by the platform's rules.
std::vector<Argument> command_line_arguments(int argc, char** argv);

// The value of an environment variable in native form; a variable defined
// with an empty value is defined. nullopt when undefined.
std::optional<NativePath> environment_path(const char* name);

// ---------------------------------------------------------------- paths

// UTF-8 text to a native path (Windows converts to UTF-16).
NativePath path_from_text(std::string_view text);

// A native path as UTF-8 text; what is not Unicode becomes U+FFFD.
std::string path_to_text(const NativePath& path);

// Joins one component to a base: POSIX with "/", Windows with "\"; no
// separator when the base is empty or already ends with a separator
// (Windows: "\" or "/", or the base is a bare drive such as "D:").
NativePath join_path(const NativePath& base, const NativePath& component);

// The parent folder as written in `path`: the text before the last
// separator. An empty path (the current folder) when `path` has a single
// relative component; nullopt when `path` is empty or a bare root or drive.
std::optional<NativePath> parent_as_written(const NativePath& path);

// The parent of an absolute canonical path, nullopt for a root.
std::optional<NativePath> canonical_parent(const NativePath& path);

// The text of `path` with `root` (a prefix of it) removed, without a leading
// separator: "" when the two are equal, else components joined by the
// platform separator. Lossy like path_to_text.
std::string relative_text(const NativePath& root, const NativePath& path);

// A path split for a URI, before percent-encoding: `host` is the server of a
// Windows UNC path (empty otherwise), `segments` are the names in order, a
// Windows drive such as "C:" first, and `rooted` tells that the path starts
// with a separator (POSIX "/x", Windows "\x"; not a drive or UNC path). An
// extended-length prefix ("\\?\") is dropped. Works on absolute canonical
// paths and on relative ones. Lossy like path_to_text.
struct UriPath {
  std::string host;
  std::vector<std::string> segments;
  bool rooted = false;
};
UriPath uri_path(const NativePath& path);

// True when a project key text names the folder text: byte-exact on POSIX
// (file names are case-sensitive); equal length and equal ignoring ASCII case
// on Windows.
bool same_folder_text(std::string_view key, std::string_view folder);

// True when the platform's file names ignore letter case (Windows), false
// when they compare exactly (POSIX).
bool file_names_ignore_case();

// ---------------------------------------------------------------- metadata

enum class FileType { kRegular, kDirectory, kOther };

// The type of what `path` names, links followed. Fails when the metadata
// cannot be read (missing, access refused, a NUL in the path, ...).
OsResult<FileType> file_type(const NativePath& path);

// The canonical absolute path of an existing file or folder: links resolved,
// no "." or "..". POSIX: realpath(3). Windows: the final path of a handle
// opened with backup semantics, in extended-length form ("\\?\C:\...").
OsResult<NativePath> canonical_path(const NativePath& path);

// ---------------------------------------------------------------- reading

enum class FinalLink { kFollow, kRefuse };

// Reads at most `max_bytes` bytes of a regular file. The path is checked
// before opening and the opened handle again, so a FIFO or device is never
// read and nothing blocks. A folder fails with the system's text for it
// (POSIX EISDIR, Windows access denied); any other non-regular file with the
// system's "invalid argument" text. With kRefuse, a final link is not
// followed and fails (POSIX ELOOP, Windows ERROR_CANT_ACCESS_FILE).
OsResult<std::string> read_file(const NativePath& path, std::size_t max_bytes,
                                FinalLink final_link = FinalLink::kFollow);

// ---------------------------------------------------------------- stamps

// What tells one version of a file from another without reading it: POSIX
// device, inode, size and modification time in nanoseconds; Windows volume
// serial number, file index, size and last-write time. A file renamed into
// place or edited gets a new stamp.
struct FileStamp {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of what `path` names; with kRefuse a final link's own stamp, the
// link not followed (a dangling link has one). nullopt when nothing is there:
// POSIX ENOENT or ENOTDIR, Windows ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND. Any other failure (access refused, a share that is
// down) fails with the system's text: it does not mean "missing".
OsResult<std::optional<FileStamp>> file_stamp(const NativePath& path,
                                              FinalLink final_link = FinalLink::kFollow);

// ---------------------------------------------------------------- locks

// A file opened only to carry an exclusive OS lock (POSIX flock, Windows
// LockFileEx). The system drops the lock when the file is closed or the
// process dies, however it dies.
class LockFile {
 public:
  enum class Attempt {
    kLocked,       // held until this object is destroyed
    kBusy,         // another open file holds the lock
    kUnsupported,  // the file system offers no locks (POSIX ENOLCK, EOPNOTSUPP;
                   // Windows ERROR_NOT_SUPPORTED, ERROR_INVALID_FUNCTION)
  };
  virtual ~LockFile() = default;
  // Tries once to take the lock, without waiting. Fails with the system's
  // text for any other refusal.
  virtual OsResult<Attempt> try_lock() = 0;
};

// Opens `path` as a lock file, creating it empty when missing. A link at that
// name is never followed (POSIX ELOOP, Windows ERROR_CANT_ACCESS_FILE); a
// folder fails with the system's text for it (POSIX EISDIR, Windows access
// denied), anything else that is not a regular file with "invalid argument".
// The file is never written, truncated or removed. Windows retries an open
// refused while the file is held for a moment.
OsResult<std::unique_ptr<LockFile>> open_lock_file(const NativePath& path);

// ---------------------------------------------------------------- listing

struct DirectoryEntry {
  NativePath name;      // the entry's own name
  bool is_link = false; // POSIX: a symbolic link; Windows: a name-surrogate reparse point
  bool is_directory = false;  // as the listing reports it, links not followed
};

// The entries of a folder in the order the system returns them, without
// "." and "..". Fails with the system's text when the folder cannot be listed.
OsResult<std::vector<DirectoryEntry>> list_directory(const NativePath& folder);

// ---------------------------------------------------------------- writing

// Creates `folder` and every missing ancestor; an existing folder is fine.
OsStatus create_directories(const NativePath& folder);

// A file open for writing; closed when destroyed.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all of `data`, resuming after partial and interrupted writes.
  virtual OsStatus write_all(std::string_view data) = 0;
  // Flushes the data to stable storage.
  virtual OsStatus sync() = 0;
  // Closes the file; later calls do nothing.
  virtual OsStatus close() = 0;
  // Gives this file the permission bits of the file at `model` (links
  // followed) and, when the process runs as root, its owner and group, so a
  // file replaced through this one stays as private as it was and stays its
  // owner's. False, and nothing changed, when nothing is at `model`.
  // Windows: only tells whether `model` exists; the new file keeps the
  // access rules it inherited from its folder when it was created (a move
  // over the old file does not carry the old file's own rules over).
  virtual OsResult<bool> take_attributes_of(const NativePath& model) = 0;
  // When the process runs as root, gives this file the owner and group of
  // `folder` (the folder it is made in), so a file created for another user
  // is theirs. Otherwise, and on Windows, nothing.
  virtual OsStatus take_owner_of_folder(const NativePath& folder) = 0;
};

// Creates a new, empty file at `path` for writing. An existing file or link
// of that name is removed first and the file is then created exclusively, so
// a planted link is never written through.
OsResult<std::unique_ptr<WritableFile>> create_new_file(const NativePath& path);

// Renames `from` onto `to`, replacing it in one step, and returns once the
// rename has reached stable storage. A destination that exists without
// write permission for its owner is refused (POSIX "Permission denied (os
// error 13)"; Windows: the move itself fails on a read-only file).
OsStatus replace_by_rename(const NativePath& from, const NativePath& to);

// Removes a file; the outcome is ignored by design (clean-up only).
void remove_file(const NativePath& path);

// ---------------------------------------------------------------- streams

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads up to `capacity` bytes: > 0 bytes read, 0 end of input, < 0 error.
  // A Windows console delivers what was typed as UTF-8; a Ctrl+Z that passes
  // nothing on reads as 0 and later reads wait for more input.
  virtual std::ptrdiff_t read(char* buffer, std::size_t capacity) = 0;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Writes all bytes unchanged (a console receives them as Unicode).
  virtual bool write(std::string_view bytes) = 0;
  virtual bool flush() = 0;
};

InputStream& standard_input();
OutputStream& standard_output();
OutputStream& standard_error();

// ---------------------------------------------------------------- host facts

// The operating system the program runs on, for choosing where other
// programs keep their files.
enum class OsFamily { kLinux, kMac, kWindows };
OsFamily os_family();

// The absolute path of the running executable as the system reports it
// (POSIX: the link /proc/self/exe, or the loader's path on a Mac; Windows:
// GetModuleFileNameW), never a guess from argv[0].
OsResult<NativePath> executable_path();

// `path` made absolute against the current folder; an absolute path is
// returned as it is (Windows: GetFullPathNameW, which also drops "." and
// ".."). An empty path names the current folder.
OsResult<NativePath> absolute_path(const NativePath& path);

// When the process runs as root, gives `path` (a link there is not
// followed) the owner and group of `folder`, the folder it was made in: a
// folder made for another user is theirs. Otherwise, and on Windows,
// nothing.
OsStatus take_owner_of_folder(const NativePath& path, const NativePath& folder);

}  // namespace vs::platform
