// The `check` sub-command: a release gate over built HTML.

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "copycheck/copy_check.h"
#include "entry/entry.h"
#include "entry/report_formats.h"
#include "settings/atomic_file.h"

namespace vs {
namespace {

constexpr std::string_view kUsage =
    "Usage: velmora-settings.exe check <html-file-or-directory> [--project <project-directory>]";
constexpr std::string_view kFormatRequired = "--format requires json, text, github or sarif";

// The step summary is appended to by every step of a job; one that has grown
// past this is left alone rather than read whole.
constexpr std::size_t kSummaryLimit = 1048576;

int fail(platform::OutputStream& err, std::string_view message) {
  err.write(std::string(message) + "\n");
  return 2;
}

bool is_true(const JsonValue* value) { return value && value->is_boolean() && value->get<bool>(); }

int status_of(const JsonValue& report) {
  if (!is_true(find_member(report, "configured"))) return 2;
  return is_true(find_member(report, "passed")) ? 0 : 1;
}

// What the command line asks for, or the usage message it fails with.
struct CheckRequest {
  std::string path;
  std::optional<std::string> project;
  ReportFormat format = ReportFormat::kJson;
};

// check <target> [--project <folder>] [--format <name>], the two options in
// either order: each is recognised as a whole argument right after the
// target or right after the other option's value. Anything else in those
// places ends the options, and it and what follows are ignored.
Result<CheckRequest> parse_request(const std::vector<platform::Argument>& arguments) {
  if (arguments.size() < 3) return Failure{std::string(kUsage)};
  CheckRequest request;
  bool has_project = false;
  bool has_format = false;
  bool project_valid = true;
  for (std::size_t at = 3; at < arguments.size(); at += 2) {
    const platform::Argument& option = arguments[at];
    const bool project = !has_project && option.valid && option.text == "--project";
    const bool format = !has_format && option.valid && option.text == "--format";
    if (!project && !format) break;
    const bool has_value = at + 1 < arguments.size();
    if (project) {
      if (!has_value) return Failure{"--project requires a folder"};
      has_project = true;
      request.project = arguments[at + 1].text;
      project_valid = arguments[at + 1].valid;
      continue;
    }
    const std::optional<ReportFormat> named =
        has_value && arguments[at + 1].valid ? report_format_named(arguments[at + 1].text)
                                             : std::nullopt;
    if (!named) return Failure{std::string(kFormatRequired)};
    has_format = true;
    request.format = *named;
  }
  // Usage comes first; only then must the arguments in use be Unicode text.
  if (!arguments[2].valid || !project_valid) return Failure{"Argument is not valid Unicode text"};
  request.path = arguments[2].text;
  return request;
}

// Where the checked pages are, for the paths of the formats that show them.
ReportPlace place_of(const std::string& target) {
  ReportPlace place{target, "", ""};
  auto root = platform::canonical_path(platform::path_from_text(target));
  if (!root.ok()) return place;
  std::optional<platform::NativePath> folder = root.value();
  const auto type = platform::file_type(root.value());
  if (type.ok() && type.value() == platform::FileType::kRegular) {
    const platform::UriPath page = platform::uri_path(root.value());
    if (!page.segments.empty()) place.page_name = page.segments.back();
    folder = platform::canonical_parent(root.value());
  }
  if (folder) place.base_uri = folder_uri(*folder);
  return place;
}

// Appends the summary to the file that GITHUB_STEP_SUMMARY names, replacing
// the file whole with its old content and the summary. A summary that cannot
// be written never changes the check's outcome: it is reported on `err`.
void append_step_summary(std::string_view markdown, platform::OutputStream& err) {
  const std::optional<platform::NativePath> path =
      platform::environment_path("GITHUB_STEP_SUMMARY");
  if (!path || path->empty()) return;
  std::string content;
  const auto type = platform::file_type(*path);
  if (!type.ok()) {
    // A new file is fine, but a missing folder is not made for it.
    const std::optional<platform::NativePath> parent = platform::parent_as_written(*path);
    const bool folder_exists = parent && (parent->empty() || platform::file_type(*parent).ok());
    if (!folder_exists) {
      fail(err, "Step summary not written: " + type.error().text);
      return;
    }
  } else {
    auto existing = platform::read_file(*path, kSummaryLimit + 1);
    if (!existing.ok()) {
      fail(err, "Step summary not written: " + existing.error().text);
      return;
    }
    if (existing.value().size() > kSummaryLimit) {
      fail(err, "Step summary not written: the file holds more than 1 MiB");
      return;
    }
    content = std::move(existing.value());
  }
  content += markdown;
  if (Status written = replace_file_atomically(*path, content); !written) {
    fail(err, "Step summary not written: " + written.message());
  }
}

int run_json(const SettingsDocument& document, const JsonValue& check_arguments,
             platform::OutputStream& out, platform::OutputStream& err) {
  const Result<JsonValue> report = check_website_copy(document, check_arguments);
  if (!report.ok()) return fail(err, "Settings check: " + report.message());
  out.write(to_pretty_json(*report) + "\n");
  out.flush();
  return status_of(*report);
}

// The formats that show where each violation is: the check locates them.
int run_located(const SettingsDocument& document, const JsonValue& check_arguments,
                const CheckRequest& request, platform::OutputStream& out,
                platform::OutputStream& err) {
  const Result<LocatedReport> located = check_website_copy_located(document, check_arguments);
  const ReportPlace place = place_of(request.path);
  const bool github = request.format == ReportFormat::kGithub;
  if (!located.ok()) {
    const std::string message = "Settings check: " + located.message();
    out.write(format_failure(request.format, message));
    out.flush();
    if (github) append_step_summary(step_summary(nullptr, message, place), err);
    return fail(err, message);
  }
  out.write(format_report(request.format, *located, place));
  out.flush();
  if (github) append_step_summary(step_summary(&*located, "", place), err);
  return status_of(located->report);
}

}  // namespace

int run_check_command(const SettingsDocument& document,
                      const std::vector<platform::Argument>& arguments,
                      platform::OutputStream& out, platform::OutputStream& err) {
  const Result<CheckRequest> request = parse_request(arguments);
  if (!request.ok()) return fail(err, request.message());

  JsonValue check_arguments = JsonValue::object();
  check_arguments["path"] = request->path;
  if (request->project) check_arguments["projectPath"] = *request->project;

  if (request->format == ReportFormat::kJson) return run_json(document, check_arguments, out, err);
  return run_located(document, check_arguments, *request, out, err);
}

}  // namespace vs
