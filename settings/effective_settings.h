#pragma once

#include <string>

#include "common/json.h"
#include "common/result.h"
#include "settings/settings_file.h"

namespace vs {

// A copy of the document's `global` object (or {}) with the resolved
// project's members laid over it, project winning per key. Fails with the
// message of resolve_project_folder when `project_path` is given and does not
// resolve. `project_path` may be null (no project).
Result<JsonValue> effective_settings(const SettingsDocument& document,
                                     const std::string* project_path);

// Tool handler of get_settings: `effective`, `global`, `localOnly`,
// `project`, `storagePath`. Never writes.
ToolOutcome get_settings(const SettingsDocument& document, const JsonValue& arguments);

}  // namespace vs
