#include "hosts/host_file.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "common/unified_diff.h"
#include "hosts/host_table.h"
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

constexpr std::string_view kBeingWritten =
    "is being written by another program (it was empty and kept changing); try again once it is saved";

JsonSyntax syntax_of(FileFormat format) {
  switch (format) {
    case FileFormat::kJsonc:
      return {.comments = true, .trailing_commas = true};
    case FileFormat::kJsonComments:
      return {.comments = true};
    case FileFormat::kJson:
    case FileFormat::kToml:
      break;
  }
  return {};
}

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

bool is_blank_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// A host that saves its file in place (truncate, then write) leaves it empty
// for a moment; taken for {} then, the host's file would be replaced by our
// entry alone and the host's write would land in the old, unlinked file. An
// empty file is therefore read again after a pause, twice, and taken as
// empty only when it stayed the same each time; a file that turns
// non-empty is edited as it is then; one that keeps changing while empty is
// left alone. A file with content never waits here.
Result<Current> settle_if_empty(const NativePath& path, Current current) {
  using namespace std::chrono_literals;
  constexpr int kSameReadsNeeded = 2;
  constexpr int kMostReads = 20;
  if (!current.stamp || !is_blank_text(current.text)) return current;
  int same = 0;
  for (int read = 0; read < kMostReads && same < kSameReadsNeeded; ++read) {
    std::this_thread::sleep_for(read < kSameReadsNeeded ? 100ms : 150ms);
    Result<Current> again = read_current(path);
    if (!again) return again;
    if (!again->stamp || !is_blank_text(again->text)) return again;
    same = again->stamp == current.stamp && again->text == current.text ? same + 1 : 0;
    current = std::move(*again);
  }
  if (same < kSameReadsNeeded) return Failure{std::string(kBeingWritten)};
  return current;
}

// Writes `text` over `current.target` unless the file changed since it was
// read; false when it did (nothing is written then). The last look reads
// the bytes first and the stamp last, so that nothing but the rename comes
// after the stamp is compared: a host replacing the file in that instant
// is the one write that can still be lost.
Result<bool> write_if_unchanged(const Current& current, std::string_view text,
                                const std::function<void()>& meanwhile) {
  const Status saved = replace_file_atomically(current.target, text, [&](const NativePath&) -> Status {
    if (meanwhile) meanwhile();
    if (current.stamp) {
      // Two writes within one tick of the file system's clock can leave the
      // same stamp; the bytes tell them apart.
      auto bytes = platform::read_file(current.target, kMaxHostFileBytes + 1);
      if (!bytes.ok() || bytes.value() != current.text) return Failure{std::string(kChangedMeanwhile)};
    }
    auto now = platform::file_stamp(current.target);
    if (!now.ok()) return Failure{now.error().text};
    if (now.value() != current.stamp) return Failure{std::string(kChangedMeanwhile)};
    return {};
  });
  if (saved.ok()) return true;
  if (saved.message() == kChangedMeanwhile) return false;
  return saved.failure();
}

using Editor = std::function<Result<Edited>(std::string_view)>;

Result<FileOutcome> edit_file_with(const NativePath& path, std::string_view shown, const Editor& edit,
                                   bool dry_run, const std::function<void()>& meanwhile) {
  for (int attempt = 0; attempt < kEditAttempts; ++attempt) {
    Result<Current> current = read_current(path);
    if (current) current = settle_if_empty(path, std::move(*current));
    if (!current) return current.failure();
    Result<Edited> edited = edit(current->text);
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

}  // namespace

Result<FileOutcome> edit_host_file(const NativePath& path, std::string_view shown, FileFormat format,
                                   const EntryChange& change, bool dry_run,
                                   const std::function<void()>& meanwhile) {
  return edit_file_with(
      path, shown, [&](std::string_view text) { return edit_text(text, format, change); }, dry_run, meanwhile);
}

Result<FileOutcome> edit_hook_file(const NativePath& path, std::string_view shown, FileFormat format,
                                   const HookChange& change, bool dry_run, bool delete_emptied) {
  Result<FileOutcome> outcome = edit_file_with(
      path, shown, [&](std::string_view text) { return edit_json_hooks(text, syntax_of(format), change); },
      dry_run, nullptr);
  if (!outcome || !delete_emptied || outcome->change != Change::kRemoved) return outcome;
  // Left holding only the members it was created with, the file is ours
  // alone and goes; anything the user added keeps it.
  JsonValue emptied = change.fresh ? *change.fresh : JsonValue::object();
  emptied[std::string(kHooksMember)] = JsonValue::object({{std::string(change.event), JsonValue::array()}});
  if (dry_run) return outcome;
  Result<Current> left = read_current(path);
  if (!left) return outcome;
  Result<JsonValue> document = parse_json(left->text);
  if (document && *document == emptied) platform::remove_file(left->target);
  return outcome;
}

}  // namespace vs::hosts
