#include "settings/atomic_file.h"

#include <optional>
#include <string>
#include <vector>

namespace vs {

platform::NativePath temporary_file_name() {
  return platform::path_from_text(".velmora-settings-" +
                                  std::to_string(platform::process_id()) + ".tmp");
}

std::string could_not_save(const platform::NativePath& destination, std::string_view reason) {
  std::string message = "Could not save " + platform::path_to_text(destination) + ": ";
  message += reason;
  return message;
}

namespace {

// Creates `folder` with its missing ancestors; each folder made takes the
// owner of the one it is made in (when running as root).
Status make_folders(const platform::NativePath& folder) {
  std::vector<platform::NativePath> missing;
  for (platform::NativePath current = folder; !current.empty();) {
    auto stamp = platform::file_stamp(current);
    if (!stamp.ok() || stamp.value()) break;
    missing.push_back(current);
    std::optional<platform::NativePath> parent = platform::parent_as_written(current);
    if (!parent) break;
    current = *parent;
  }
  if (folder.empty()) return {};  // the current folder, which exists
  if (auto made = platform::create_directories(folder); !made.ok()) return Failure{made.error().text};
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const platform::NativePath parent = platform::parent_as_written(*it).value_or(platform::NativePath());
    if (auto owned = platform::take_owner_of_folder(*it, parent); !owned.ok()) return Failure{owned.error().text};
  }
  return {};
}

// Creates `temporary` new (never through a link), writes `content`, gives it
// the attributes of `destination` (a new file: the owner of `folder`),
// flushes it to stable storage and closes it. On failure the partly written
// file is left for the next attempt of this process, which removes and
// recreates it.
Status write_temporary_file(const platform::NativePath& temporary, std::string_view content,
                            const platform::NativePath& destination, const platform::NativePath& folder) {
  auto created = platform::create_new_file(temporary);
  if (!created.ok()) return Failure{created.error().text};
  platform::WritableFile& file = *created.value();
  auto replaces = file.take_attributes_of(destination);
  if (!replaces.ok()) return Failure{replaces.error().text};
  if (!replaces.value()) {
    if (auto owned = file.take_owner_of_folder(folder); !owned.ok()) return Failure{owned.error().text};
  }
  if (auto written = file.write_all(content); !written.ok()) return Failure{written.error().text};
  if (auto synced = file.sync(); !synced.ok()) return Failure{synced.error().text};
  if (auto closed = file.close(); !closed.ok()) return Failure{closed.error().text};
  return {};
}

}  // namespace

Status replace_file_atomically(const platform::NativePath& destination,
                               std::string_view content) {
  return replace_file_atomically(destination, content, nullptr);
}

Status replace_file_atomically(const platform::NativePath& destination,
                               std::string_view content, const BeforeRename& before_rename) {
  std::optional<platform::NativePath> parent = platform::parent_as_written(destination);
  if (!parent) return Failure{"Invalid destination"};
  if (Status made = make_folders(*parent); !made) return made;
  platform::NativePath temporary = platform::join_path(*parent, temporary_file_name());
  if (Status written = write_temporary_file(temporary, content, destination, *parent); !written) return written;
  if (before_rename) {
    if (Status checked = before_rename(temporary); !checked) {
      platform::remove_file(temporary);
      return checked;
    }
  }
  // The destination is touched only here, replaced whole by the rename.
  if (auto renamed = platform::replace_by_rename(temporary, destination); !renamed.ok()) {
    platform::remove_file(temporary);
    return Failure{could_not_save(destination, renamed.error().text)};
  }
  return {};
}

}  // namespace vs
