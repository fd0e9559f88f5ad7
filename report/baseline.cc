/*
 * Turns a report's violations into baseline entries, stores them as JSON, and later separates
 * known violations from new ones. Writing runs from baseline_entries through write_baseline to
 * baseline_text. A check runs from read_baseline through parse_baseline to match_baseline, which
 * takes the entries of the current report as its second argument, and report_with_baseline then
 * applies the match. Violations are tied to their entries and `known` flags by index alone, so the
 * report must keep its order between those steps. Reading is strict: one malformed entry fails the
 * whole file.
 */
#include "report/baseline.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "settings/atomic_file.h"

namespace vs {
namespace {

// This rule carries a term and the others a fingerprint. entry_from_json, baseline_entries and
// baseline_entry_json all branch on it and must agree, or written entries would not read back
// equal.
constexpr std::string_view kTermsRule = "writing.blockedTerms";
constexpr std::uint64_t kVersion = 1;

bool is_limit_rule(std::string_view rule) {
  return rule == "website.maxH1Words" || rule == "website.maxParagraphWords";
}

std::string named(std::string_view shown) { return "Baseline " + std::string(shown); }

std::string not_a_baseline(std::string_view shown, std::string_view why) {
  return named(shown) + " is not a check baseline: " + std::string(why);
}

// A report's `file` text ("" for the page itself, the platform's separator
// between names) with "/" between names.
std::string slash_path(const std::string& file) {
  std::string out;
  for (const std::string& name : platform::uri_path(platform::path_from_text(file)).segments) {
    if (!out.empty()) out += '/';
    out += name;
  }
  return out;
}

// A member that string_member does not find becomes "", so an incomplete violation still yields an
// entry and later indexes do not shift.
std::string text_of(const JsonValue& object, std::string_view key) {
  const std::string* value = string_member(object, key);
  return value ? *value : std::string();
}

bool is_fingerprint(const std::string& text) {
  // Uppercase digits are refused because entries are compared byte by byte: "AB" and "ab" would be
  // different entries.
  return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The entry an object in the file stands for: exactly the members "file",
// "rule" and "term" for a blocked term, or "file", "fingerprint" and "rule"
// for a word limit; nullopt for anything else.
std::optional<BaselineEntry> entry_from_json(const JsonValue& object) {
  // Three members in total, with three required names each found below, leaves no room for an
  // extra one.
  if (!object.is_object() || object.size() != 3) return std::nullopt;
  const std::string* file = string_member(object, "file");
  const std::string* rule = string_member(object, "rule");
  if (file == nullptr || rule == nullptr) return std::nullopt;
  if (*rule == kTermsRule) {
    const std::string* term = string_member(object, "term");
    if (term == nullptr) return std::nullopt;
    // The field that does not apply stays empty, as baseline_entries leaves it; the comparison
    // covers all four fields, so any other value would prevent a match.
    return BaselineEntry{*file, *rule, *term, ""};
  }
  const std::string* fingerprint = string_member(object, "fingerprint");
  if (!is_limit_rule(*rule) || fingerprint == nullptr || !is_fingerprint(*fingerprint)) {
    return std::nullopt;
  }
  return BaselineEntry{*file, *rule, "", *fingerprint};
}

}  // namespace

std::vector<BaselineEntry> baseline_entries(const LocatedReport& located) {
  std::vector<BaselineEntry> entries;
  const JsonValue* violations = find_member(located.report, "violations");
  if (violations == nullptr || !violations->is_array()) return entries;
  for (std::size_t i = 0; i < violations->size(); ++i) {
    const JsonValue& violation = (*violations)[i];
    BaselineEntry entry{slash_path(text_of(violation, "file")), text_of(violation, "rule"), "", ""};
    if (entry.rule == kTermsRule) {
      entry.term = text_of(violation, "term");
    } else if (i < located.fingerprints.size()) {
      // Fingerprints run parallel to the violations. When the list is shorter, the field stays
      // empty instead of being read past the end.
      entry.fingerprint = located.fingerprints[i];
    }
    // Equal violations are not merged: entry i must belong to violation i, and match_baseline
    // counts repeats.
    entries.push_back(std::move(entry));
  }
  return entries;
}

JsonValue baseline_entry_json(const BaselineEntry& entry) {
  JsonValue object = JsonValue::object();
  object["file"] = entry.file;
  object["rule"] = entry.rule;
  if (entry.rule == kTermsRule) {
    object["term"] = entry.term;
  } else {
    object["fingerprint"] = entry.fingerprint;
  }
  return object;
}

std::string baseline_text(std::vector<BaselineEntry> entries) {
  // The vector was passed by value, so sorting leaves the caller's order, which may be report
  // order, untouched.
  std::sort(entries.begin(), entries.end());
  JsonValue list = JsonValue::array();
  for (const BaselineEntry& entry : entries) list.push_back(baseline_entry_json(entry));
  JsonValue file = JsonValue::object();
  file["entries"] = std::move(list);
  file["version"] = kVersion;
  return to_pretty_json(file) + "\n";
}

Result<std::vector<BaselineEntry>> parse_baseline(std::string_view text, std::string_view shown) {
  Result<JsonValue> parsed = parse_json(text);
  if (!parsed.ok()) return Failure{named(shown) + " is not JSON: " + parsed.message()};
  const JsonValue& file = parsed.value();
  const JsonValue* version = find_member(file, "version");
  if (version == nullptr) {
    return Failure{not_a_baseline(shown, "it needs the members \"entries\" and \"version\"")};
  }
  if (!version->is_number()) return Failure{not_a_baseline(shown, "\"version\" is not a number")};
  // Tested before "entries" is looked at, so a file of another version is reported as such even if
  // its other members differ too.
  if (digits_only_integer(*version) != kVersion) {
    return Failure{named(shown) + " has version " + to_compact_json(*version) +
                   "; this program reads version 1"};
  }
  const JsonValue* list = find_member(file, "entries");
  // Both names are found by now, so a size of 2 rules out further members.
  if (list == nullptr || !list->is_array() || file.size() != 2) {
    return Failure{not_a_baseline(
        shown, "it needs the members \"entries\" (an array) and \"version\" only")};
  }
  std::vector<BaselineEntry> entries;
  entries.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    std::optional<BaselineEntry> entry = entry_from_json((*list)[i]);
    if (!entry) {
      return Failure{not_a_baseline(
          shown, "entry " + std::to_string(i + 1) +
                     " must hold \"file\", \"rule\" and either \"term\" (blocked terms) or a "
                     "16-digit \"fingerprint\" (word limits)")};
    }
    entries.push_back(std::move(*entry));
  }
  // The order in the file is not relied on, since it may have been edited by hand.
  std::sort(entries.begin(), entries.end());
  return entries;
}

Result<std::vector<BaselineEntry>> read_baseline(const platform::NativePath& path,
                                                 std::string_view shown) {
  // Asking for one byte beyond the limit lets the size test tell a file of exactly 10485760 bytes,
  // which is accepted, from a longer one.
  auto bytes = platform::read_file(path, kBaselineLimit + 1);
  if (!bytes.ok()) return Failure{named(shown) + " could not be read: " + bytes.error().text};
  if (bytes.value().size() > kBaselineLimit) {
    return Failure{named(shown) + " could not be read: the file holds more than 10 MiB"};
  }
  return parse_baseline(bytes.value(), shown);
}

Status write_baseline(const platform::NativePath& path, std::string_view shown,
                      std::vector<BaselineEntry> entries) {
  const std::string failed = named(shown) + " not written: ";
  // The atomic replacement would make a missing folder; a baseline is
  // written beside files the user keeps, so a mistyped folder is an error.
  const std::optional<platform::NativePath> parent = platform::parent_as_written(path);
  // A path without a written parent has no folder to test and goes straight to the replacement.
  if (parent && !parent->empty()) {
    const auto type = platform::file_type(*parent);
    if (!type.ok()) return Failure{failed + type.error().text};
  }
  if (Status written = replace_file_atomically(path, baseline_text(std::move(entries)));
      !written) {
    return Failure{failed + written.message()};
  }
  return {};
}

BaselineMatch match_baseline(const std::vector<BaselineEntry>& baseline,
                             const std::vector<BaselineEntry>& violations) {
  // Counts how many copies of each entry are still free. With an entry twice in the baseline and
  // three equal violations, the first two are known and the third is new; with one such violation,
  // one copy ends up in `unmatched`.
  std::map<BaselineEntry, std::size_t> unused;
  for (const BaselineEntry& entry : baseline) ++unused[entry];
  BaselineMatch match;
  match.known.reserve(violations.size());
  for (const BaselineEntry& violation : violations) {
    const auto found = unused.find(violation);
    // A used-up entry stays in the map with count 0, so finding it is not enough; without the
    // count test the decrement would wrap around.
    const bool known = found != unused.end() && found->second > 0;
    if (known) {
      --found->second;
      ++match.known_count;
    }
    match.known.push_back(known);
  }
  for (const auto& [entry, count] : unused) {
    // Inserts `count` copies, none for a used-up entry. The map iterates in key order, which keeps
    // `unmatched` sorted.
    match.unmatched.insert(match.unmatched.end(), count, entry);
  }
  return match;
}

JsonValue report_with_baseline(const JsonValue& report, const BaselineMatch& match) {
  // Starting from a copy carries the report's other members over unchanged.
  JsonValue out = report;
  const JsonValue* violations = find_member(report, "violations");
  if (violations == nullptr || !violations->is_array()) return out;
  JsonValue fresh = JsonValue::array();
  for (std::size_t i = 0; i < violations->size(); ++i) {
    // A violation beyond the end of `known` counts as new, so a match that is too short cannot
    // hide it.
    if (i >= match.known.size() || !match.known[i]) fresh.push_back((*violations)[i]);
  }
  JsonValue unmatched = JsonValue::array();
  for (const BaselineEntry& entry : match.unmatched) {
    unmatched.push_back(baseline_entry_json(entry));
  }
  JsonValue baseline = JsonValue::object();
  baseline["known"] = static_cast<std::uint64_t>(match.known_count);
  baseline["unmatched"] = std::move(unmatched);
  out["baseline"] = std::move(baseline);
  // Must come before the move below, which gives `fresh` away. Unmatched entries do not affect
  // `passed`.
  out["passed"] = fresh.empty();
  out["violations"] = std::move(fresh);
  return out;
}

}  // namespace vs
