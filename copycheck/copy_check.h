#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "copycheck/html_discovery.h"
#include "copycheck/path_glob.h"
#include "copycheck/source_positions.h"
#include "platform/platform.h"
#include "settings/settings_file.h"

namespace vs {

inline constexpr std::size_t kCopyCheckBudget = 10485760;

// Tool handler of check_website_copy, also used by the `check` command:
// the CopyCheckReport, or the first failure's message. Never writes.
ToolOutcome check_website_copy(const SettingsDocument& document, const JsonValue& arguments);

// What the `check` command may change about a check. The defaults are the
// tool's: nothing excluded, 500 pages, 10 MiB.
struct CheckOptions {
  PathFilter exclude;
  std::size_t max_pages = kHtmlFileLimit;
  std::size_t max_bytes = kCopyCheckBudget;  // a whole number of MiB
  bool locate = true;                        // fill LocatedReport::ranges
  bool markdown = false;                     // a folder's Markdown pages are read too
};

// A report with the place of every violation in its page: ranges[i] belongs
// to the report's violations[i]. The report itself is the same JSON value
// that check_website_copy returns. fingerprints[i] is, for a word-limit
// violation, the text_fingerprint of its element's visible text (what the
// words were counted in), and "" for a blocked term.
struct LocatedReport {
  JsonValue report;
  std::vector<SourceRange> ranges;
  std::vector<std::string> fingerprints;
};

// The page a check's failure is tied to: its report `file` text ("" for a
// page that is itself the check's path), and for a failure at one place in
// it (an MDX page that cannot be read) that place.
struct FailedPage {
  std::string file;
  std::optional<SourcePosition> at;
};

// check_website_copy with `options`, which also locates each violation
// while its page is in memory (unless options.locate is false): an H1 or
// paragraph by the "<" that opens it through the end of its opening tag, a
// blocked term by its first occurrence that counts. Same failures, the
// limits named by their values ("More than 800 HTML files", "HTML scan
// exceeds 40 MiB"); never writes. A Markdown page is checked as the HTML it
// renders to and located in its source: an H1 or paragraph by its first
// character through the end of that line, a term by the source text that
// produced it. When Markdown pages may be read (options.markdown, or a root
// that is a Markdown file), the messages about pages name both kinds. With
// `failed_page`, a failure tied to one page (it cannot be read, or it is not
// UTF-8, or it is MDX that cannot be read) also sets *failed_page to that
// page. An MDX page is read as the Markdown it
// shows (read_mdx); one that cannot be read fails the check with
// "<page>:<line>:<column>: MDX ...", <page> its `file` text or, for the
// check's path itself, its file name.
Result<LocatedReport> check_website_copy_located(const SettingsDocument& document,
                                                 const JsonValue& arguments,
                                                 const CheckOptions& options = {},
                                                 std::optional<FailedPage>* failed_page = nullptr);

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
