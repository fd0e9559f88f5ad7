#pragma once

#include "common/json.h"
#include "settings/settings_file.h"

namespace vs {

// Tool handler of set_setting: validates, changes the document in place and
// saves the whole document through replace_file_atomically. A failed save
// keeps the change in memory. A save whose text would exceed the 1 MiB load
// limit is refused before anything changes ("Settings file exceeds 1 MiB").
ToolOutcome set_setting(SettingsDocument& document, const JsonValue& arguments);

}  // namespace vs
