#include "hosts/host_file.h"

#include <optional>

#include "common/unified_diff.h"
#include "hosts/json_edit.h"
#include "hosts/toml_edit.h"
#include "settings/atomic_file.h"

namespace vs::hosts {
namespace {

using platform::FileStamp;
using platform::NativePath;

// The sign, given by the last look before the rename, that the file
// changed after it was read.
constexpr std::string_view kChangedMeanwhile = "\x01changed";

Result<Edited> edit_text(std::string_view text, FileFormat format, const EntryChange& change) {
  switch (format) {
    case FileFormat::kToml:
      return edit_toml_file(text, change);
    case FileFormat::kJsonc:
      return edit_json_file(text, {.comments = true, .trailing_commas = true}, change);
    case FileFormat::kJsonComments:
      return edit_json_file(text, {.comments = true}, change);
    case FileFormat::kJson:
      break;
  }
  return edit_json_file(text, {}, change);
}

// What is at the path now: the file to read and replace (a link's final
// target), its stamp, and its bytes; an empty text and no stamp when
// nothing is there.
struct Current {
  NativePath target;
  std::optional<FileStamp> stamp;
  std::string text;
};

Result<Current> read_current(const NativePath& path) {
  auto own = platform::file_stamp(path, platform::FinalLink::kRefuse);
  if (!own.ok()) return Failure{own.error().text};
  if (!own.value()) return Current{path, std::nullopt, ""};
  auto type = platform::file_type(path);
  if (!type.ok()) {
    auto followed = platform::file_stamp(path);
    if (followed.ok() && !followed.value()) return Failure{"is a link to a file that does not exist"};
    return Failure{type.error().text};
  }
  if (type.value() == platform::FileType::kDirectory) return Failure{"is a folder, not a file"};
  if (type.value() == platform::FileType::kOther) return Failure{"is not a regular file"};
  auto target = platform::canonical_path(path);
  if (!target.ok()) return Failure{target.error().text};
  auto stamp = platform::file_stamp(target.value());
  if (!stamp.ok()) return Failure{stamp.error().text};
  auto text = platform::read_file(target.value(), kMaxHostFileBytes + 1);
  if (!text.ok()) return Failure{text.error().text};
  if (text.value().size() > kMaxHostFileBytes) return Failure{"is larger than 64 MiB"};
  return Current{target.value(), stamp.value(), std::move(text.value())};
}

// Writes `text` over `current.target` unless the file changed since it was
// read; false when it did (nothing is written then).
Result<bool> write_if_unchanged(const Current& current, std::string_view text,
                                const std::function<void()>& meanwhile) {
  const Status saved = replace_file_atomically(current.target, text, [&](const NativePath& temporary) -> Status {
    if (current.stamp) {
      if (auto copied = platform::copy_permissions(current.target, temporary); !copied.ok()) {
        return Failure{copied.error().text};
      }
    }
    if (meanwhile) meanwhile();
    auto now = platform::file_stamp(current.target);
    if (!now.ok()) return Failure{now.error().text};
    if (now.value() != current.stamp) return Failure{std::string(kChangedMeanwhile)};
    if (!current.stamp) return {};
    // Two writes within one tick of the file system's clock can leave the
    // same stamp; the bytes tell them apart.
    auto bytes = platform::read_file(current.target, kMaxHostFileBytes + 1);
    if (!bytes.ok() || bytes.value() != current.text) return Failure{std::string(kChangedMeanwhile)};
    return {};
  });
  if (saved.ok()) return true;
  if (saved.message() == kChangedMeanwhile) return false;
  return saved.failure();
}

}  // namespace

Result<FileOutcome> edit_host_file(const NativePath& path, std::string_view shown, FileFormat format,
                                   const EntryChange& change, bool dry_run,
                                   const std::function<void()>& meanwhile) {
  for (int attempt = 0; attempt < kEditAttempts; ++attempt) {
    Result<Current> current = read_current(path);
    if (!current) return current.failure();
    Result<Edited> edited = edit_text(current->text, format, change);
    if (!edited) return edited.failure();
    FileOutcome outcome{edited->change, edited->old_command, ""};
    if (edited->text == current->text) return outcome;
    if (dry_run) {
      outcome.diff = unified_diff(shown, shown, current->text, edited->text);
      return outcome;
    }
    Result<bool> written = write_if_unchanged(*current, edited->text, meanwhile);
    if (!written) return written.failure();
    if (*written) return outcome;
  }
  return Failure{"kept changing while it was edited"};
}

}  // namespace vs::hosts
