#pragma once

// One host's file, read, edited and written back safely.

#include <cstddef>
#include <functional>
#include <string>

#include "common/result.h"
#include "hosts/entry_edit.h"
#include "hosts/host_table.h"
#include "platform/platform.h"

namespace vs::hosts {

// Host files larger than this are refused (some hosts keep megabytes of
// their own state in them).
inline constexpr std::size_t kMaxHostFileBytes = 64u * 1024 * 1024;

// Edits before the file is found changed under us and the edit given up.
inline constexpr int kEditAttempts = 3;

struct FileOutcome {
  Change change = Change::kUnchanged;
  std::string old_command;  // kUpdated: the command of the old entry
  std::string diff;         // dry run: the change as a unified diff
};

// Applies `change` to the file at `path` (missing: read as empty, created
// with its folders). A link is followed to its final target, which is
// replaced while the link stays. The file is replaced whole through a
// temporary file beside it that takes the old file's permission bits (and
// owner, see replace_file_atomically), and only when its content changes; right before the rename the file's stamp
// and bytes are compared with those it had when it was read, and a file changed
// meanwhile is read and edited again, up to kEditAttempts times. A dry run
// writes nothing and returns the diff.
// An existing file that is empty (or blank) is read again after pauses
// and taken as empty only once it has stayed unchanged: a host saving in
// place empties its file for a moment.
// Failures (the file left as it was): the editor's message (a located one
// is "<line>:<column>: <what>"); "is a folder, not a file"; "is not a
// regular file"; "is a link to a file that does not exist"; "is larger than
// 64 MiB"; the system's text when it cannot be read; "Could not save ..."
// or the system's text when it cannot be written; "kept changing while it
// was edited"; "is being written by another program (it was empty and kept
// changing); try again once it is saved". `meanwhile`, when given, runs right before each last look:
// it stands for the host writing its file at the worst moment.
Result<FileOutcome> edit_host_file(const platform::NativePath& path, std::string_view shown,
                                   FileFormat format, const EntryChange& change, bool dry_run,
                                   const std::function<void()>& meanwhile = nullptr);

// The same for our hook in the event array of a JSON hook file. With
// `delete_emptied`, a file our removal leaves holding nothing but what the
// change's fresh document and an empty event array hold is deleted.
Result<FileOutcome> edit_hook_file(const platform::NativePath& path, std::string_view shown,
                                   FileFormat format, const HookChange& change, bool dry_run,
                                   bool delete_emptied = false);

}  // namespace vs::hosts
