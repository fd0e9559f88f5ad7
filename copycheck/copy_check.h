#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "platform/platform.h"
#include "settings/settings_file.h"

namespace vs {

inline constexpr std::size_t kCopyCheckBudget = 10485760;

// Tool handler of check_website_copy, also used by the `check` command:
// the CopyCheckReport, or the first failure's message. Never writes.
ToolOutcome check_website_copy(const SettingsDocument& document, const JsonValue& arguments);

// The nearest key of `projects` naming `root` or a folder above it.
std::optional<std::string> find_project_for_path(const SettingsDocument& document,
                                                 const platform::NativePath& root);

// True when `term` occurs in `text` (both already lower-cased, valid UTF-8)
// with no alphanumeric character just before or just after it.
bool contains_blocked_term(std::string_view text, std::string_view term);

}  // namespace vs
