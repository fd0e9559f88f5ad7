// The `check` sub-command: a release gate over built HTML.

#include <string>
#include <string_view>

#include "common/json.h"
#include "copycheck/copy_check.h"
#include "entry/entry.h"

namespace vs {
namespace {

constexpr std::string_view kUsage =
    "Usage: velmora-settings.exe check <html-file-or-directory> [--project <project-directory>]";

int fail(platform::OutputStream& err, std::string_view message) {
  err.write(std::string(message) + "\n");
  return 2;
}

bool is_true(const JsonValue* value) { return value && value->is_boolean() && value->get<bool>(); }

}  // namespace

int run_check_command(const SettingsDocument& document,
                      const std::vector<platform::Argument>& arguments,
                      platform::OutputStream& out, platform::OutputStream& err) {
  if (arguments.size() < 3) return fail(err, kUsage);
  const bool has_project = arguments.size() > 3 && arguments[3].valid &&
                           arguments[3].text == "--project";
  if (has_project && arguments.size() < 5) return fail(err, "--project requires a folder");
  if (!arguments[2].valid || (has_project && !arguments[4].valid)) {
    return fail(err, "Argument is not valid Unicode text");
  }

  JsonValue check_arguments = JsonValue::object();
  check_arguments["path"] = arguments[2].text;
  if (has_project) check_arguments["projectPath"] = arguments[4].text;

  const Result<JsonValue> report = check_website_copy(document, check_arguments);
  if (!report.ok()) return fail(err, "Settings check: " + report.message());

  out.write(to_pretty_json(*report) + "\n");
  out.flush();
  if (!is_true(find_member(*report, "configured"))) return 2;
  return is_true(find_member(*report, "passed")) ? 0 : 1;
}

}  // namespace vs
