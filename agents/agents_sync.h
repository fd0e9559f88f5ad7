#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "settings/settings_file.h"

namespace vs {

inline constexpr std::size_t kAgentsFileLimit = 1048576;

// The new AGENTS.md text holding `section`: the marked block replaced, or
// the section appended. Fails with "AGENTS.md has malformed Settings
// markers" or "AGENTS.md markers are reversed".
Result<std::string> splice_managed_section(std::string_view existing, std::string_view section);

// Tool handler of sync_agents_md: previews by default, writes with apply true.
ToolOutcome sync_agents_md(SettingsDocument& document, const JsonValue& arguments);

}  // namespace vs
