#pragma once

// settings.json: where it lives, how it is loaded and how it is written.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "platform/platform.h"

namespace vs {

// The parsed settings file: `version` 1, `global` and `projects` objects,
// and any other top-level members, held and written back unchanged.
using SettingsDocument = JsonValue;

inline constexpr std::size_t kSettingsFileLimit = 1048576;

// SETTINGS_DATA_HOME joined with settings.json when defined (even empty);
// otherwise LOCALAPPDATA, else HOME, else the empty path, joined with
// Velmora, Settings and settings.json. Cannot fail.
platform::NativePath settings_file_path();

// The settings file kept in `folder`: `folder` joined with settings.json,
// as settings_file_path does with SETTINGS_DATA_HOME.
platform::NativePath settings_file_in(const platform::NativePath& folder);

// `version` 1, empty `global` and `projects`.
SettingsDocument empty_settings_document();

// The document stored at `path`; the empty document when the file's
// metadata cannot be read (nothing is created). Fails with the OS error
// text, "Settings file exceeds 1 MiB", "Invalid settings file: " + the
// reader's description, or "Unsupported settings file format".
Result<SettingsDocument> load_settings(const platform::NativePath& path);

// The document held by the bytes of a settings file: the size, JSON and
// shape checks of load_settings, without touching the disk.
Result<SettingsDocument> parse_settings(std::string_view bytes);

// The file's text: the pretty form and one final line feed.
std::string serialize_settings(const SettingsDocument& document);

}  // namespace vs
