#pragma once

#include "common/json.h"
#include "settings/settings_store.h"

namespace vs {

// Tool handler of set_setting: validates the arguments (failing with their
// messages, nothing changed), then saves the one change through
// SettingsStore::save, on top of what the file holds now, and fails with its
// message. A failed save keeps the change pending and shown in memory.
ToolOutcome set_setting(SettingsStore& store, const JsonValue& arguments);

}  // namespace vs
