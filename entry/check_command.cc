// The `check` sub-command: a release gate over built HTML.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "copycheck/copy_check.h"
#include "copycheck/path_glob.h"
#include "report/baseline.h"
#include "entry/command_failure.h"
#include "entry/entry.h"
#include "report/report_formats.h"
#include "settings/atomic_file.h"

namespace vs {
namespace {

constexpr std::string_view kUsage =
    "Usage: velmora-settings.exe check <html-file-or-directory> [--project <project-directory>]";
constexpr std::string_view kFormatRequired = "--format requires json, text, github or sarif";
constexpr std::size_t kMib = 1048576;

// The step summary is appended to by every step of a job; one that has grown
// past this is left alone rather than read whole.
constexpr std::size_t kSummaryLimit = 1048576;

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
  std::vector<std::string> exclude;
  std::size_t max_pages = kHtmlFileLimit;
  std::size_t max_mib = kCopyCheckBudget / kMib;
  std::optional<std::string> baseline;
  std::optional<std::string> write_baseline;
  bool markdown = false;
};

// A limit's value: digits only, from 1 to `most`; nullopt otherwise.
std::optional<std::size_t> whole_number(const platform::Argument& argument, std::size_t most) {
  const std::string& text = argument.text;
  if (!argument.valid || text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > most) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::size_t>(value);
}

// The options of `check`, each followed by its value: what a missing or bad
// value fails with, and whether the option may be given more than once.
struct OptionRule {
  std::string_view name;
  std::string_view needs;
  bool repeatable;
};
constexpr std::array<OptionRule, 7> kOptions = {{
    {"--project", "--project requires a folder", false},
    {"--format", kFormatRequired, false},
    {"--exclude", "--exclude requires a glob", true},
    {"--max-pages", "--max-pages requires a whole number 1\u20131000000", false},
    {"--max-mib", "--max-mib requires a whole number 1\u20131048576", false},
    {"--baseline", "--baseline requires a file", false},
    {"--write-baseline", "--write-baseline requires a file", false},
}};
constexpr std::size_t kProject = 0;  // the index of --project
// The one option without a value: a folder's Markdown pages are read too.
constexpr std::string_view kMarkdownOption = "--markdown";
constexpr std::size_t kMostPages = 1000000;
constexpr std::size_t kMostMib = 1048576;

// Stores option `index`'s value in `request`; false when the value is bad.
bool take_option(std::size_t index, const platform::Argument& value, CheckRequest& request) {
  switch (index) {
    case 0:
      request.project = value.text;
      return true;
    case 1: {
      const std::optional<ReportFormat> named =
          value.valid ? report_format_named(value.text) : std::nullopt;
      if (named) request.format = *named;
      return named.has_value();
    }
    case 2:
      request.exclude.push_back(value.text);
      return true;
    case 3: {
      const std::optional<std::size_t> pages = whole_number(value, kMostPages);
      if (pages) request.max_pages = *pages;
      return pages.has_value();
    }
    case 4: {
      const std::optional<std::size_t> mib = whole_number(value, kMostMib);
      if (mib) request.max_mib = *mib;
      return mib.has_value();
    }
    case 5:
      request.baseline = value.text;
      return true;
    default:
      request.write_baseline = value.text;
      return true;
  }
}

// check <target> followed by options, each with its value, in any order:
// --project, --format, --max-pages, --max-mib, --baseline and
// --write-baseline at most once, --exclude any number of times; --markdown,
// which takes no value, at most once (a second one is a usage error). An option is
// recognised as a whole argument right after the target or right after the
// previous option's value. Anything else in those places (another spelling,
// a second --project) ends the options, and it and what follows are
// ignored. A second --format, --max-pages, --max-mib, --baseline or
// --write-baseline is a usage error: taking either value silently would
// check with settings the caller did not mean.
Result<CheckRequest> parse_request(const std::vector<platform::Argument>& arguments) {
  if (arguments.size() < 3) return Failure{std::string(kUsage)};
  CheckRequest request;
  std::array<bool, kOptions.size()> seen{};
  std::vector<const platform::Argument*> used = {&arguments[2]};
  for (std::size_t at = 3; at < arguments.size(); at += 2) {
    const platform::Argument& option = arguments[at];
    if (option.valid && option.text == kMarkdownOption) {
      if (request.markdown) return Failure{std::string(kMarkdownOption) + " can be given only once"};
      request.markdown = true;
      --at;  // no value follows
      continue;
    }
    std::size_t index = 0;
    while (index < kOptions.size() && !(option.valid && option.text == kOptions[index].name)) {
      ++index;
    }
    if (index == kOptions.size() || (index == kProject && seen[index])) break;
    const OptionRule& rule = kOptions[index];
    if (seen[index] && !rule.repeatable) {
      return Failure{std::string(rule.name) + " can be given only once"};
    }
    if (at + 1 >= arguments.size() || !take_option(index, arguments[at + 1], request)) {
      return Failure{std::string(rule.needs)};
    }
    seen[index] = true;
    used.push_back(&arguments[at + 1]);
  }
  if (request.baseline && request.write_baseline) {
    return Failure{"--baseline and --write-baseline cannot be used together"};
  }
  // Usage comes first; only then must the arguments in use be Unicode text.
  for (const platform::Argument* argument : used) {
    if (!argument->valid) return Failure{std::string(kArgumentNotUnicode)};
  }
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

// Appends the summary that `markdown` makes to the file that
// GITHUB_STEP_SUMMARY names, replacing the file whole with its old content
// and the summary; without that file the summary is not made at all. A
// summary that cannot be written never changes the check's outcome: it is
// reported on `err`.
void append_step_summary(const std::function<std::string()>& markdown,
                         platform::OutputStream& err) {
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
  content += markdown();
  if (Status written = replace_file_atomically(*path, content); !written) {
    fail(err, "Step summary not written: " + written.message());
  }
}

// A check that could not run: the message on `err`, and what the format
// puts on standard output (and in the step summary) for a failure; with
// `page`, the formats that show places name the page the failure is tied to.
int report_failure(const CheckRequest& request, const std::string& message,
                   platform::OutputStream& out, platform::OutputStream& err,
                   const std::optional<FailedPage>& page = std::nullopt) {
  if (page && request.format != ReportFormat::kJson) {
    const ReportPlace place = place_of(request.path);
    out.write(format_failure(request.format, message, &place, &*page));
  } else {
    out.write(format_failure(request.format, message));
  }
  out.flush();
  if (request.format == ReportFormat::kGithub) {
    append_step_summary([&] { return step_summary(nullptr, message, place_of(request.path)); },
                        err);
  }
  return fail(err, message);
}

// Writes the report in the requested format; with `baseline`, only the new
// violations count. Returns the exit status.
int write_report(const CheckRequest& request, const LocatedReport& located,
                 const BaselineMatch* baseline, platform::OutputStream& out,
                 platform::OutputStream& err) {
  const bool configured = is_true(find_member(located.report, "configured"));
  // The report itself unless a baseline changes it: never a copy of the
  // tree of every violation.
  JsonValue with_baseline;
  if (baseline && configured) with_baseline = report_with_baseline(located.report, *baseline);
  const JsonValue& report = baseline && configured ? with_baseline : located.report;
  if (request.format == ReportFormat::kJson) {
    out.write(to_pretty_json(report) + "\n");
    out.flush();
    return status_of(report);
  }
  const ReportPlace place = place_of(request.path);
  write_formatted_report(request.format, located, place, baseline,
                         [&out](std::string_view piece) { out.write(piece); });
  out.flush();
  if (request.format == ReportFormat::kGithub) {
    append_step_summary([&] { return step_summary(&located, "", place, baseline); }, err);
  }
  return status_of(report);
}

// --write-baseline: the file is written before the report is shown, so a
// report on standard output means the baseline is in place. Status 0 then,
// whatever the violations.
int write_baseline_then_report(const CheckRequest& request, const LocatedReport& located,
                               platform::OutputStream& out, platform::OutputStream& err) {
  const std::string& shown = *request.write_baseline;
  if (!is_true(find_member(located.report, "configured"))) {
    write_report(request, located, nullptr, out, err);
    return fail(err, "Baseline " + shown + " not written: nothing is configured");
  }
  const Status written =
      write_baseline(platform::path_from_text(shown), shown, baseline_entries(located, request.path));
  if (!written) return report_failure(request, written.message(), out, err);
  write_report(request, located, nullptr, out, err);
  return 0;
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

  // The baseline is read first: a broken one fails before any page is read.
  std::optional<std::vector<BaselineEntry>> baseline;
  if (request->baseline) {
    auto read = read_baseline(platform::path_from_text(*request->baseline), *request->baseline);
    if (!read.ok()) return report_failure(*request, read.message(), out, err);
    baseline = std::move(read.value());
  }

  CheckOptions options;
  options.exclude = PathFilter(request->exclude, platform_name_case());
  options.max_pages = request->max_pages;
  options.max_bytes = request->max_mib * kMib;
  options.locate = request->format != ReportFormat::kJson;
  options.markdown = request->markdown;
  std::optional<FailedPage> failed_page;
  const Result<LocatedReport> located =
      check_website_copy_located(document, check_arguments, options, &failed_page);
  if (!located.ok()) {
    return report_failure(*request, "Settings check: " + located.message(), out, err, failed_page);
  }

  if (request->write_baseline) return write_baseline_then_report(*request, *located, out, err);
  if (!baseline) return write_report(*request, *located, nullptr, out, err);
  // A baseline written before single pages were named holds "" for them.
  const ReportPlace place = place_of(request->path);
  const std::string single_page = place.page_name.empty() ? "" : slash_target(request->path);
  const BaselineMatch match =
      match_baseline(*baseline, baseline_entries(*located, request->path), single_page);
  return write_report(*request, *located, &match, out, err);
}

}  // namespace vs
