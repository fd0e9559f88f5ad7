#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "settings/settings_file.h"

namespace vs {

inline constexpr std::size_t kAgentsFileLimit = 1048576;

// The new AGENTS.md text holding `section`: the marked block replaced (the
// bytes around it kept as they are), or the section appended after the text
// with its trailing white space removed and one empty line. Fails with
// "AGENTS.md has malformed Settings markers" when `existing` holds other than
// none or one of each marker, or when `section` holds a marker anywhere but
// at its two ends (the result could not be synced again); then with
// "AGENTS.md markers are reversed". Pure.
Result<std::string> splice_managed_section(std::string_view existing, std::string_view section);

// Tool handler of sync_agents_md: previews by default; with `apply` the
// boolean true, replaces the project's AGENTS.md atomically when its text
// would change, and touches nothing otherwise. AGENTS.md is never read or
// replaced through a final link. Fails, writing nothing, with "projectPath is
// required", the project folder's message, the OS error text of the read,
// "AGENTS.md exceeds 1 MiB", "stream did not contain valid UTF-8", the
// messages of effective_settings and render_managed_section, the splice's
// marker messages, or the message of the atomic replacement.
ToolOutcome sync_agents_md(const SettingsDocument& document, const JsonValue& arguments);

}  // namespace vs
