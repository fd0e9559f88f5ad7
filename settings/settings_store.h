#pragma once

// The settings file as the one truth shared by every running server.
//
// Several servers (one per agent window, terminal or worktree) may run for
// days against the same file. The store keeps this process's view of it
// current and makes every save land on top of what the file holds at that
// moment, so no process ever loses what another one saved:
//  - refresh() reloads the file when its stamp shows it changed since this
//    process last loaded or wrote it;
//  - save() takes an exclusive lock on the sidecar file "<name>.lock", reads
//    the file again, applies this process's pending changes and the new one,
//    writes the whole text atomically and releases the lock after the rename.
// A change whose save failed stays pending: it is shown by this process's
// own tool calls and written by its next successful save.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/platform.h"
#include "settings/settings_file.h"

namespace vs {

// One change asked of set_setting, after its arguments passed every check.
struct SettingChange {
  std::string key;
  JsonValue value;                      // null clears the key
  std::optional<std::string> project;  // the ProjectKey; nullopt for global
};

// How long a save waits for another process's lock before it gives up.
inline constexpr std::chrono::milliseconds kSettingsLockPatience{5000};

class SettingsStore {
 public:
  // Loads `path` with the start-up rules of load_settings (a file whose
  // metadata cannot be read is the empty document) and fails with its
  // message. Creates nothing.
  static Result<SettingsStore> open(platform::NativePath path);

  // A store holding `document`, taken as what `path` holds now.
  SettingsStore(platform::NativePath path, SettingsDocument document);

  const platform::NativePath& path() const { return path_; }

  // The file as last seen, with this process's pending changes applied.
  const SettingsDocument& document() const { return document_; }

  // Makes document() current: when the file's stamp differs from the one
  // last seen, the file is loaded again and the pending changes re-applied.
  // A file that no longer exists reads as the empty document. One that
  // cannot be looked at or read (a folder, access refused) leaves the
  // document in use. One that reads but does not load fails with
  // "Settings: " + the load message and leaves the document as it was, so
  // the next call tries again.
  Status refresh();

  // Saves `change` as described at the top, creating the settings folder
  // and its missing parents first. Failures, each leaving the file as it was:
  // the system's text when a folder or the lock file cannot be created (a
  // link at the lock file's name is not followed); "Could not save <path>: "
  // + "Settings file is locked by another process" after waiting
  // kSettingsLockPatience, + the system's text when the file exists but
  // cannot be read, + the load message when it does not load; the messages
  // of replace_file_atomically. After each of these the change stays
  // pending. "Settings file exceeds 1 MiB" when the merged text would be
  // larger than the load limit: this change is then dropped. On success
  // every pending change has been written.
  Status save(SettingChange change);

 private:
  struct Current;
  SettingsStore(platform::NativePath path, SettingsDocument document,
                std::optional<std::optional<platform::FileStamp>> seen);
  void adopt(Current current);
  Status keep_pending(SettingChange change, Failure failure);

  platform::NativePath path_;
  SettingsDocument document_;
  // The stamp of the file as last loaded or written (nullopt: there was no
  // file); unset while the file could not be looked at.
  std::optional<std::optional<platform::FileStamp>> seen_;
  std::vector<SettingChange> pending_;  // failed saves of this run, in order
};

}  // namespace vs
