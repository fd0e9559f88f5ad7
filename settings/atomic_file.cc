#include "settings/atomic_file.h"

#include <optional>
#include <string>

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

// Creates `temporary` new (never through a link), writes `content`, flushes
// it to stable storage and closes it. On failure the partly written file is
// left for the next attempt of this process, which removes and recreates it.
Status write_temporary_file(const platform::NativePath& temporary, std::string_view content) {
  auto created = platform::create_new_file(temporary);
  if (!created.ok()) return Failure{created.error().text};
  platform::WritableFile& file = *created.value();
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
  // An empty parent is the current folder, which exists.
  if (!parent->empty()) {
    if (auto made = platform::create_directories(*parent); !made.ok()) {
      return Failure{made.error().text};
    }
  }
  platform::NativePath temporary = platform::join_path(*parent, temporary_file_name());
  if (Status written = write_temporary_file(temporary, content); !written) return written;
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
