#pragma once

// Test support for the located copy check: one page's violations in a form
// a table of cases can hold.

#include <string>

#include "common/json.h"
#include "copycheck/copy_check.h"
#include "tests/unit/copycheck/temp_folder.h"

namespace vs::test_support {

// Each violation of the located check of `page` (written to `name`) under
// `rules` as "<rule>@<line>:<column>-<line>:<column>", where the range runs
// from its first character to just after its last and a term stands for its
// rule; or "failure: <message>".
inline std::string located_violations(const SettingsDocument& rules, const std::string& name,
                                      const std::string& page) {
  TempFolder temp;
  const platform::NativePath path = temp.write(name, page);
  JsonValue arguments = JsonValue::object();
  arguments["path"] = platform::path_to_text(path);
  const auto located = check_website_copy_located(rules, arguments);
  if (!located.ok()) return "failure: " + located.message();
  std::string shown;
  const JsonValue& violations = located->report["violations"];
  for (std::size_t i = 0; i < violations.size(); ++i) {
    const std::string rule = violations[i]["rule"].get<std::string>();
    const SourceRange& r = located->ranges[i];
    if (!shown.empty()) shown += " ";
    shown += (rule == "writing.blockedTerms" ? violations[i]["term"].get<std::string>()
                                             : rule.substr(rule.find('.') + 1)) +
             "@" + std::to_string(r.start.line) + ":" + std::to_string(r.start.column) + "-" +
             std::to_string(r.end.line) + ":" + std::to_string(r.end.column);
  }
  return shown;
}

}  // namespace vs::test_support
