#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace vs {

// Replaces `destination` whole with `content`: missing parent folders are
// created, the content goes to ".velmora-settings-<pid>.tmp" beside the
// destination (created new, never through a link), is flushed, and is then
// renamed over the destination. The new file keeps the permission bits of
// the one it replaces, so a private file stays private, and, when running
// as root (a setup script working in another user's home), its owner and
// group; a file or folder made new then takes the owner of the folder it is
// made in. Windows: see WritableFile::take_attributes_of. Failures: "Invalid destination"; the OS
// error text for a folder, the temporary file or a write; "Could not save
// <destination>: <OS error text>" for a failed rename (the temporary file is
// then removed). The destination keeps its old content on every failure.
Status replace_file_atomically(const platform::NativePath& destination,
                               std::string_view content);

// Called with the temporary file once it holds the content and right before
// the rename, for a last look at the destination; a failure stops the
// replacement, removes the temporary file and is returned unchanged.
using BeforeRename = std::function<Status(const platform::NativePath& temporary)>;

// replace_file_atomically with that last look.
Status replace_file_atomically(const platform::NativePath& destination,
                               std::string_view content, const BeforeRename& before_rename);

// "Could not save " + the destination as text + ": " + reason.
std::string could_not_save(const platform::NativePath& destination, std::string_view reason);

// The temporary file's name for this process.
platform::NativePath temporary_file_name();

}  // namespace vs
