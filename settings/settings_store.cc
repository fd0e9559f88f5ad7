#include "settings/settings_store.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "settings/atomic_file.h"

namespace vs {
namespace {

// Sets or clears the key on its level, which becomes an object first when it
// is missing or holds another type. The level stays, even when left empty.
// The document has the shape every load checks.
void apply_change(SettingsDocument& document, const SettingChange& change) {
  JsonValue& target = change.project ? document["projects"][*change.project] : document["global"];
  if (!target.is_object()) target = JsonValue::object();
  if (change.value.is_null()) {
    target.erase(change.key);
    return;
  }
  target[change.key] = change.value;
}

platform::NativePath lock_file_path(const platform::NativePath& path) {
  platform::NativePath lock = path;
  lock += ".lock";
  return lock;
}

// Takes the lock, trying again after short pauses until kSettingsLockPatience
// has passed. A file system without locks lets the save go on unlocked, as
// saves went before locks existed; nothing is gained by never saving there.
Status wait_for_lock(platform::LockFile& lock) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point give_up = Clock::now() + kSettingsLockPatience;
  std::chrono::milliseconds pause{1};
  for (;;) {
    platform::OsResult<platform::LockFile::Attempt> attempt = lock.try_lock();
    if (!attempt.ok()) return Failure{attempt.error().text};
    if (attempt.value() != platform::LockFile::Attempt::kBusy) return {};
    if (Clock::now() >= give_up) return Failure{"Settings file is locked by another process"};
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds{10});
  }
}

// The stamp as seen now; unset while the file cannot be looked at.
std::optional<std::optional<platform::FileStamp>> seen_now(const platform::NativePath& path) {
  platform::OsResult<std::optional<platform::FileStamp>> stamp = platform::file_stamp(path);
  if (!stamp.ok()) return std::nullopt;
  return stamp.value();
}

}  // namespace

// What the file holds now, read with the bounds and checks of the start-up
// load; only "not found" counts as no file.
struct SettingsStore::Current {
  enum class State { kLoaded, kMissing, kUnreadable, kInvalid };
  State state = State::kMissing;
  std::optional<platform::FileStamp> stamp;  // taken before the read
  SettingsDocument document;                 // kLoaded and kMissing
  std::string message;                       // kUnreadable: the system's text; kInvalid: the load message

  static Current read(const platform::NativePath& path) {
    Current current;
    platform::OsResult<std::optional<platform::FileStamp>> stamp = platform::file_stamp(path);
    if (!stamp.ok()) return current.fail(State::kUnreadable, stamp.error().text);
    current.stamp = stamp.value();
    if (!current.stamp) {
      current.document = empty_settings_document();
      return current;
    }
    platform::OsResult<std::string> bytes = platform::read_file(path, kSettingsFileLimit + 1);
    if (!bytes.ok()) return current.fail(State::kUnreadable, bytes.error().text);
    Result<SettingsDocument> parsed = parse_settings(bytes.value());
    if (!parsed) return current.fail(State::kInvalid, parsed.message());
    current.state = State::kLoaded;
    current.document = std::move(parsed).value();
    return current;
  }

  Current& fail(State failed, std::string text) {
    state = failed;
    message = std::move(text);
    return *this;
  }
  bool usable() const { return state == State::kLoaded || state == State::kMissing; }
};

Result<SettingsStore> SettingsStore::open(platform::NativePath path) {
  // The stamp is taken before the load: a change made in between is then
  // loaded again by the next refresh, never missed.
  std::optional<std::optional<platform::FileStamp>> seen = seen_now(path);
  Result<SettingsDocument> document = load_settings(path);
  if (!document) return document.failure();
  return SettingsStore(std::move(path), std::move(document).value(), std::move(seen));
}

SettingsStore::SettingsStore(platform::NativePath path, SettingsDocument document)
    : path_(std::move(path)), document_(std::move(document)), seen_(seen_now(path_)) {}

SettingsStore::SettingsStore(platform::NativePath path, SettingsDocument document,
                             std::optional<std::optional<platform::FileStamp>> seen)
    : path_(std::move(path)), document_(std::move(document)), seen_(std::move(seen)) {}

void SettingsStore::adopt(Current current) {
  document_ = std::move(current.document);
  for (const SettingChange& change : pending_) apply_change(document_, change);
  seen_ = current.stamp;
}

Status SettingsStore::keep_pending(SettingChange change, Failure failure) {
  apply_change(document_, change);
  pending_.push_back(std::move(change));
  return failure;
}

Status SettingsStore::refresh() {
  platform::OsResult<std::optional<platform::FileStamp>> stamp = platform::file_stamp(path_);
  if (!stamp.ok()) return {};  // cannot be looked at now: keep what is in use
  if (seen_ && *seen_ == stamp.value()) return {};
  Current current = Current::read(path_);
  if (current.state == Current::State::kInvalid) return Failure{"Settings: " + current.message};
  if (!current.usable()) return {};
  adopt(std::move(current));
  return {};
}

Status SettingsStore::save(SettingChange change) {
  // The folder comes first: the lock file lives in it.
  std::optional<platform::NativePath> parent = platform::parent_as_written(path_);
  if (!parent) return keep_pending(std::move(change), Failure{"Invalid destination"});
  if (!parent->empty()) {
    if (platform::OsStatus made = platform::create_directories(*parent); !made.ok()) {
      return keep_pending(std::move(change), Failure{made.error().text});
    }
  }
  platform::OsResult<std::unique_ptr<platform::LockFile>> lock =
      platform::open_lock_file(lock_file_path(path_));
  if (!lock.ok()) return keep_pending(std::move(change), Failure{lock.error().text});
  if (Status held = wait_for_lock(*lock.value()); !held) {
    return keep_pending(std::move(change), Failure{could_not_save(path_, held.message())});
  }

  // Under the lock no other server writes: what is read here is what the
  // rename below replaces.
  Current current = Current::read(path_);
  if (!current.usable()) {
    return keep_pending(std::move(change), Failure{could_not_save(path_, current.message)});
  }
  SettingsDocument merged = current.document;
  for (const SettingChange& earlier : pending_) apply_change(merged, earlier);
  apply_change(merged, change);
  std::string text = serialize_settings(merged);
  // A file over the load limit would make every later start fail: this
  // change is refused and dropped; earlier pending ones stay.
  if (text.size() > kSettingsFileLimit) {
    adopt(std::move(current));
    return Failure{"Settings file exceeds 1 MiB"};
  }
  pending_.push_back(std::move(change));
  document_ = std::move(merged);
  seen_ = current.stamp;
  if (Status written = replace_file_atomically(path_, text); !written) return written;
  pending_.clear();
  seen_ = seen_now(path_);
  return {};
}

}  // namespace vs
