#pragma once

#include "platform/platform.h"
#include "settings/settings_store.h"

namespace vs::testing {

// A store whose file does not exist and cannot be created: the server tests
// that use it never reach the disk.
inline SettingsStore unsaved_store() {
  return SettingsStore(platform::path_from_text("/nonexistent/velmora-test/settings.json"),
                       empty_settings_document());
}

}  // namespace vs::testing
