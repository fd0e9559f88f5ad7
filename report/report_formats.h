#pragma once

// The `check` report in the forms that CI systems and terminals read: one
// `file:line:column:` line per violation, GitHub workflow commands with a
// Markdown step summary, and a SARIF 2.1.0 log. The default JSON report is
// written by the command itself and never passes through here.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copycheck/copy_check.h"
#include "report/baseline.h"

namespace vs {

enum class ReportFormat { kJson, kText, kGithub, kSarif };

// The format named by a `--format` value, spelled exactly; nullopt otherwise.
std::optional<ReportFormat> report_format_named(std::string_view name);

// Where the pages of a report are: `target` is the path as typed, which the
// text form joins with each page's path; `base_uri` is the absolute file: URI
// (ending in "/") of the checked folder, or of a checked page's folder, which
// SARIF paths are relative to; `page_name` is the checked page's own name
// when the target is a page, else empty. `base_uri` is empty when the folder
// could not be found again.
struct ReportPlace {
  std::string target;
  std::string base_uri;
  std::string page_name;
};

// The report of a check that ran (configured or not), written whole for
// standard output. The text, github and sarif forms list violations by page
// (in the report's order), then line, then column. Each sarif result has
// the partial fingerprint "copyViolation/v1": the text_fingerprint of its
// page as its baseline entry names it (baseline_entries), rule, and term or
// element fingerprint
// (joined by NUL bytes), then ":" and its number among equal ones in the
// page, counted from 1 in listing order.
//
// With `baseline` (the match of every violation of `located`), text and
// github list only the new violations, count only them in the summary line,
// and end with "Baseline: <n> known violation(s) left out, <m> entr(y|ies)
// matched nothing"; sarif lists every violation with baselineState "new" or
// "unchanged", the known ones with a suppression of kind "external".
std::string format_report(ReportFormat format, const LocatedReport& located,
                          const ReportPlace& place, const BaselineMatch* baseline = nullptr);

// Takes the text of a report piece by piece, in order.
using ReportSink = std::function<void(std::string_view)>;

// format_report's bytes handed to `sink` in pieces: a sarif log a few dozen
// results at a time, so its whole text is never held.
void write_formatted_report(ReportFormat format, const LocatedReport& located,
                            const ReportPlace& place, const BaselineMatch* baseline,
                            const ReportSink& sink);

// The text form's line of every violation of `located`, in that form's
// order, each ending in a line feed, without the closing lines: what the
// hook answer lists.
std::vector<std::string> text_violation_lines(const LocatedReport& located,
                                              const ReportPlace& place);

// What a check that failed with `message` (the whole text printed on
// standard error) puts on standard output: nothing for text, one `::error::`
// line for github, a log without results for sarif. With `page` (the page
// the failure is tied to, which `place` locates), text writes "<page>:
// <message>", github's line names the page in `file=`, and sarif's
// notification carries the page as its location; a failure at one place in
// the page (whose message says where) adds that line and column to github's
// line and sarif's location, and text writes nothing.
std::string format_failure(ReportFormat format, std::string_view message,
                           const ReportPlace* place = nullptr, const FailedPage* page = nullptr);

// The Markdown that the github form appends to the step summary, for a check
// that ran or (with `report` null) failed with `message`; with `baseline`,
// the new violations only and the baseline line.
std::string step_summary(const LocatedReport* report, std::string_view message,
                         const ReportPlace& place, const BaselineMatch* baseline = nullptr);

// GitHub workflow command escaping: the message part escapes "%", CR and LF;
// a property value also ":" and ",".
std::string github_escape_data(std::string_view text);
std::string github_escape_property(std::string_view text);

// A file: URI for an absolute path ("file:///C:/site/" form on Windows,
// "file://server/share/" for UNC paths), percent-encoded, ending in "/".
std::string folder_uri(const platform::NativePath& absolute);

}  // namespace vs
