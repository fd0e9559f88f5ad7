#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "copycheck/source_positions.h"
#include "platform/platform.h"
#include "settings/settings_file.h"

namespace vs {

inline constexpr std::size_t kCopyCheckBudget = 10485760;

// Tool handler of check_website_copy, also used by the `check` command:
// the CopyCheckReport, or the first failure's message. Never writes.
ToolOutcome check_website_copy(const SettingsDocument& document, const JsonValue& arguments);

// A report with the place of every violation in its page: ranges[i] belongs
// to the report's violations[i]. The report itself is the same JSON value
// that check_website_copy returns.
struct LocatedReport {
  JsonValue report;
  std::vector<SourceRange> ranges;
};

// check_website_copy that also locates each violation while its page is in
// memory: an H1 or paragraph by the "<" that opens it through the end of its
// opening tag, a blocked term by its first occurrence that counts. Same
// failures; never writes.
Result<LocatedReport> check_website_copy_located(const SettingsDocument& document,
                                                 const JsonValue& arguments);

// The nearest key of `projects` naming `root` or a folder above it.
std::optional<std::string> find_project_for_path(const SettingsDocument& document,
                                                 const platform::NativePath& root);

// True when `term` occurs in `text` (both already lower-cased, valid UTF-8)
// with no alphanumeric character just before or just after it.
bool contains_blocked_term(std::string_view text, std::string_view term);

// The byte offset of the first occurrence of `term` in `text` that counts in
// the sense above; nullopt when none does.
std::optional<std::size_t> find_blocked_term(std::string_view text, std::string_view term);

}  // namespace vs
