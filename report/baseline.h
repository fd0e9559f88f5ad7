#pragma once

// A baseline: the violations a site had when it was written down, so that a
// later check fails only on new ones while the known ones stay visible.
//
// The file is JSON in the pretty form:
//
//   {
//     "entries": [
//       {"file": "blog/a.html", "fingerprint": "<16 hex digits>", "rule": "website.maxH1Words"},
//       {"file": "index.html", "rule": "writing.blockedTerms", "term": "synergy"}
//     ],
//     "version": 1
//   }
//
// (each member on its own line). An entry names a page by its path below the
// checked folder with "/" between names (so one file serves every
// platform), the rule, and for a blocked term the term as stored in the
// settings, for a word limit the text_fingerprint of the element's visible
// text. Neither the element's number nor its word count is part of an
// entry, so adding a paragraph above it or changing the limit keeps it
// known. Entries are sorted (file, rule, term, fingerprint, by bytes) so the
// file diffs well; the same entry appears once per violation it stands for.

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "copycheck/copy_check.h"
#include "platform/platform.h"

namespace vs {

inline constexpr std::size_t kBaselineLimit = 10485760;

struct BaselineEntry {
  std::string file;
  std::string rule;
  std::string term;         // blocked terms only
  std::string fingerprint;  // word limits only
  auto operator<=>(const BaselineEntry&) const = default;
};

// One entry per violation of the report, in report order.
std::vector<BaselineEntry> baseline_entries(const LocatedReport& located);

// The file's content for `entries` (sorted here), ending in a line feed.
std::string baseline_text(std::vector<BaselineEntry> entries);

// The entries of a baseline file's content, sorted. `shown` names the file
// in messages. Fails with "Baseline <shown> is not JSON: <parser message>",
// "Baseline <shown> has version <v>; this program reads version 1", or
// "Baseline <shown> is not a check baseline: ..." naming what is wrong.
Result<std::vector<BaselineEntry>> parse_baseline(std::string_view text, std::string_view shown);

// Reads and parses the baseline file at `path`, at most kBaselineLimit
// bytes. Fails as parse_baseline does, or with "Baseline <shown> could not
// be read: " and the OS error text or "the file holds more than 10 MiB".
Result<std::vector<BaselineEntry>> read_baseline(const platform::NativePath& path,
                                                 std::string_view shown);

// Replaces the file at `path` whole (atomic replacement) with baseline_text.
// Its folder must exist: no folder is created. Fails with "Baseline <shown>
// not written: " and the OS error text or the replacement's message; the
// file keeps its old content then.
Status write_baseline(const platform::NativePath& path, std::string_view shown,
                      std::vector<BaselineEntry> entries);

// Which violations a baseline knows. Each entry stands for one violation:
// violations are taken in report order, and each is known while an equal
// entry is left unused.
struct BaselineMatch {
  std::vector<bool> known;               // per violation, in report order
  std::size_t known_count = 0;
  std::vector<BaselineEntry> unmatched;  // the entries left unused, sorted
};
BaselineMatch match_baseline(const std::vector<BaselineEntry>& baseline,
                             const std::vector<BaselineEntry>& violations);

// The JSON form of one entry, as the file and the report write it.
JsonValue baseline_entry_json(const BaselineEntry& entry);

// A configured report with only the new violations in `violations`,
// `passed` true exactly when there are none, and the member `baseline`:
// {"known": <count>, "unmatched": [<entries that matched nothing>]}.
JsonValue report_with_baseline(const JsonValue& report, const BaselineMatch& match);

}  // namespace vs
