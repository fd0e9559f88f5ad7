#include "report/report_formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

#include "common/version.h"
#include "copycheck/text_fingerprint.h"

namespace vs {
namespace {

constexpr std::string_view kBaseId = "CHECKROOT";
constexpr std::string_view kFingerprintName = "copyViolation/v1";

struct RuleInfo {
  std::string_view id;
  std::string_view description;
};
constexpr std::array<RuleInfo, 3> kRules = {{
    {"website.maxH1Words", "Each H1 heading keeps the word limit."},
    {"website.maxParagraphWords", "Each paragraph keeps the word limit."},
    {"writing.blockedTerms", "The visible text of a page uses no blocked term."},
}};

std::string plural(std::uint64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::uint64_t integer_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = find_member(object, key);
  return value && value->is_number_unsigned() ? value->get<std::uint64_t>() : 0;
}

std::string text_member(const JsonValue& object, std::string_view key) {
  const std::string* value = string_member(object, key);
  return value ? *value : std::string();
}

const JsonValue& violations_of(const LocatedReport& located) {
  static const JsonValue kNone = JsonValue::array();
  const JsonValue* violations = find_member(located.report, "violations");
  return violations && violations->is_array() ? *violations : kNone;
}

bool is_true(const JsonValue* value) { return value && value->is_boolean() && value->get<bool>(); }

// What a violation says, in every format: "H1 1 has 10 words, limit 8",
// "Paragraph 2 has 70 words, limit 60", `blocked term "synergy"` (the term
// written as a JSON string, so quotes and line breaks stay visible).
std::string detail_of(const JsonValue& violation) {
  const std::string rule = text_member(violation, "rule");
  if (rule == kRules[2].id) {
    return "blocked term " + to_compact_json(JsonValue(text_member(violation, "term")));
  }
  const std::string element = rule == kRules[0].id ? "H1 " : "Paragraph ";
  return element + std::to_string(integer_member(violation, "element")) + " has " +
         std::to_string(integer_member(violation, "observed")) + " words, limit " +
         std::to_string(integer_member(violation, "limit"));
}

SourceRange range_at(const LocatedReport& located, std::size_t index) {
  return index < located.ranges.size() ? located.ranges[index] : SourceRange{};
}

// The violations of a report in the order the located formats list them:
// by page in the report's order (the discovery's), then by line and column
// of their start; violations at one place keep the report's order.
struct Listing {
  const LocatedReport& located;
  const BaselineMatch* baseline;
  std::vector<std::size_t> order;

  bool known(std::size_t i) const {
    return baseline != nullptr && i < baseline->known.size() && baseline->known[i];
  }
};

Listing listing_of(const LocatedReport& located, const BaselineMatch* baseline) {
  const JsonValue& violations = violations_of(located);
  std::vector<std::size_t> page(violations.size(), 0);
  for (std::size_t i = 1; i < violations.size(); ++i) {
    const bool same = text_member(violations[i], "file") == text_member(violations[i - 1], "file");
    page[i] = page[i - 1] + (same ? 0 : 1);
  }
  std::vector<std::size_t> order(violations.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto key = [&](std::size_t i) {
    const SourcePosition start = range_at(located, i).start;
    return std::tuple(page[i], start.line, start.column);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  return Listing{located, baseline, std::move(order)};
}

// "N violations in P of M pages", or the line for a check that passed;
// known violations are not counted.
std::string summary_line(const Listing& listing) {
  const JsonValue& violations = violations_of(listing.located);
  const std::uint64_t pages = integer_member(listing.located.report, "filesChecked");
  std::uint64_t count = 0;
  std::uint64_t failing = 0;
  const std::string* previous = nullptr;
  for (const std::size_t i : listing.order) {
    if (listing.known(i)) continue;
    ++count;
    const std::string* file = string_member(violations[i], "file");
    if (previous == nullptr || file == nullptr || *file != *previous) ++failing;
    previous = file;
  }
  if (count == 0) return "Every page passed: " + plural(pages, "page") + " checked";
  return plural(count, "violation") + " in " + std::to_string(failing) + " of " +
         plural(pages, "page");
}

// The closing lines: the summary, and with a baseline what it left out.
std::string closing_lines(const Listing& listing) {
  std::string out = summary_line(listing) + "\n";
  if (listing.baseline == nullptr) return out;
  const std::size_t unmatched = listing.baseline->unmatched.size();
  return out + "Baseline: " + plural(listing.baseline->known_count, "known violation") +
         " left out, " + std::to_string(unmatched) + (unmatched == 1 ? " entry" : " entries") +
         " matched nothing\n";
}

// The target as typed joined with a page's path by the platform's separator.
std::string native_page_path(const ReportPlace& place, const std::string& file) {
  if (file.empty()) return place.target;
  return platform::path_to_text(
      platform::join_path(platform::path_from_text(place.target), platform::path_from_text(file)));
}

std::string joined(const std::vector<std::string>& segments, std::size_t from,
                   std::string_view separator) {
  std::string out;
  for (std::size_t i = from; i < segments.size(); ++i) {
    if (i > from) out += separator;
    out += segments[i];
  }
  return out;
}

// The target joined with a page's path, "/" between all names.
std::string slash_page_path(const ReportPlace& place, const std::string& file) {
  std::string out = slash_target(place.target);
  const platform::UriPath page = platform::uri_path(platform::path_from_text(file));
  if (!page.segments.empty() && !out.empty() && out.back() != '/') out += '/';
  return out + joined(page.segments, 0, "/");
}

// Percent-encodes a URI path segment: every byte but ASCII letters, digits
// and "-._~" (and ":" where `keep_colon`, for a drive in an absolute path;
// in a relative one it would read as a scheme).
std::string percent_encoded(std::string_view segment, bool keep_colon) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : segment) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       b == '-' || b == '.' || b == '_' || b == '~' || (keep_colon && b == ':');
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// A page's URI relative to the base folder.
std::string page_uri(const ReportPlace& place, const std::string& file) {
  std::vector<std::string> segments;
  if (!place.page_name.empty()) segments.push_back(place.page_name);
  for (std::string& segment : platform::uri_path(platform::path_from_text(file)).segments) {
    segments.push_back(std::move(segment));
  }
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += percent_encoded(segments[i], false);
  }
  return out;
}

// A page's path in one of the forms above, worked out once for each run of
// violations of one page (a listing keeps a page's violations together).
class PagePaths {
 public:
  using Form = std::string (*)(const ReportPlace&, const std::string&);
  PagePaths(const ReportPlace& place, Form form) : place_(place), form_(form) {}

  const std::string& of(const std::string& file) {
    if (!made_ || file != file_) {
      file_ = file;
      path_ = form_(place_, file);
      made_ = true;
    }
    return path_;
  }

 private:
  const ReportPlace& place_;
  Form form_;
  bool made_ = false;
  std::string file_;
  std::string path_;
};

// ---------------------------------------------------------------- text

// "<page>:<line>:<column>: <rule>: <detail>" and a line feed, for violation
// i; `paths` gives the native page paths.
std::string text_line(const LocatedReport& located, PagePaths& paths, std::size_t i) {
  const JsonValue& violation = violations_of(located)[i];
  const SourcePosition start = range_at(located, i).start;
  return paths.of(text_member(violation, "file")) + ":" +
         std::to_string(start.line) + ":" + std::to_string(start.column) + ": " +
         text_member(violation, "rule") + ": " + detail_of(violation) + "\n";
}

std::string text_report(const Listing& listing, const ReportPlace& place) {
  const LocatedReport& located = listing.located;
  if (!is_true(find_member(located.report, "configured"))) {
    return text_member(located.report, "message") + "\n";
  }
  std::string out;
  PagePaths paths(place, native_page_path);
  for (const std::size_t i : listing.order) {
    if (!listing.known(i)) out += text_line(located, paths, i);
  }
  return out + closing_lines(listing);
}

// ---------------------------------------------------------------- github

// The `file=` value of a page.
std::string github_file(const ReportPlace& place, const std::string& file) {
  return github_escape_property(slash_page_path(place, file));
}

std::string github_error(std::string_view properties, std::string_view message) {
  return "::error" + std::string(properties) + "::" + github_escape_data(message) + "\n";
}

std::string github_report(const Listing& listing, const ReportPlace& place) {
  const LocatedReport& located = listing.located;
  if (!is_true(find_member(located.report, "configured"))) {
    return github_error("", text_member(located.report, "message"));
  }
  std::string out;
  const JsonValue& violations = violations_of(located);
  PagePaths files(place, github_file);
  for (const std::size_t i : listing.order) {
    if (listing.known(i)) continue;
    const JsonValue& violation = violations[i];
    const SourceRange range = range_at(located, i);
    const std::string properties =
        " file=" + files.of(text_member(violation, "file")) +
        ",line=" + std::to_string(range.start.line) + ",col=" +
        std::to_string(range.start.column) + ",endLine=" + std::to_string(range.last.line) +
        ",endColumn=" + std::to_string(range.last.column) +
        ",title=" + github_escape_property(text_member(violation, "rule"));
    out += github_error(properties, detail_of(violation));
  }
  return out + closing_lines(listing);
}

// Backslash before every ASCII punctuation character that Markdown or HTML
// would read, and no line break, so a file name or term stays one table cell.
std::string markdown_cell(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      out += ' ';
      continue;
    }
    if (std::string_view("\\`*_[]<>|#&!~").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------- sarif

JsonValue text_object(std::string_view text) {
  JsonValue object = JsonValue::object();
  object["text"] = text;
  return object;
}

JsonValue sarif_driver() {
  JsonValue rules = JsonValue::array();
  for (const RuleInfo& rule : kRules) {
    JsonValue entry = JsonValue::object();
    entry["id"] = rule.id;
    entry["shortDescription"] = text_object(rule.description);
    rules.push_back(std::move(entry));
  }
  JsonValue driver = JsonValue::object();
  driver["name"] = kProgramName;
  driver["version"] = kProgramVersion;
  driver["rules"] = std::move(rules);
  return driver;
}

// The location of a page (its report `file` text), without a region.
JsonValue page_location(const ReportPlace& place, const std::string& file) {
  JsonValue artifact = JsonValue::object();
  artifact["uri"] = page_uri(place, file);
  if (!place.base_uri.empty()) artifact["uriBaseId"] = kBaseId;
  JsonValue physical = JsonValue::object();
  physical["artifactLocation"] = std::move(artifact);
  JsonValue location = JsonValue::object();
  location["physicalLocation"] = std::move(physical);
  return location;
}

// One run; `notification` (when not empty) says why the check stopped, at
// `where` when that is a location.
std::string sarif_log(JsonValue results, std::string_view notification, bool successful,
                      const ReportPlace* place, JsonValue where = nullptr) {
  JsonValue run = JsonValue::object();
  JsonValue tool = JsonValue::object();
  tool["driver"] = sarif_driver();
  run["tool"] = std::move(tool);
  run["columnKind"] = "unicodeCodePoints";
  if (place && !place->base_uri.empty()) {
    JsonValue base = JsonValue::object();
    base["uri"] = place->base_uri;
    run["originalUriBaseIds"] = JsonValue::object();
    run["originalUriBaseIds"][std::string(kBaseId)] = std::move(base);
  }
  JsonValue invocation = JsonValue::object();
  invocation["executionSuccessful"] = successful;
  if (!notification.empty()) {
    JsonValue note = JsonValue::object();
    note["level"] = "error";
    note["message"] = text_object(notification);
    if (!where.is_null()) note["locations"] = JsonValue::array({std::move(where)});
    invocation["toolExecutionNotifications"] = JsonValue::array({std::move(note)});
  }
  run["invocations"] = JsonValue::array({std::move(invocation)});
  run["results"] = std::move(results);
  JsonValue log = JsonValue::object();
  log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  log["version"] = "2.1.0";
  log["runs"] = JsonValue::array({std::move(run)});
  return to_pretty_json(log) + "\n";
}

// The partial fingerprint of every violation, by report index: what the
// violation is (page, rule, term or element text), numbered among equal
// ones in listing order so that two equal paragraphs of a page stay two.
std::vector<std::string> partial_fingerprints(const Listing& listing, const ReportPlace& place) {
  const std::vector<BaselineEntry> entries = baseline_entries(listing.located, place.target);
  std::vector<std::string> out(entries.size());
  std::map<std::string, std::uint64_t> seen;
  for (const std::size_t i : listing.order) {
    const BaselineEntry& entry = entries[i];
    std::string key = entry.file;
    for (const std::string* part : {&entry.rule, &entry.term, &entry.fingerprint}) {
      key += '\0';
      key += *part;
    }
    const std::string hash = text_fingerprint(key);
    out[i] = hash + ":" + std::to_string(++seen[hash]);
  }
  return out;
}

// Writes the SARIF result of violation i, with its fingerprint and baseline
// state, as the pretty form writes it at the depth of a run's results
// (eight spaces before each line but the first): the same bytes as the
// tree of the result written by to_pretty_json (members in key order), made
// without building that tree. `uri` is the page's URI.
void write_result(std::string& out, const Listing& listing, std::size_t i,
                  const std::string& fingerprint, const std::string& uri,
                  const ReportPlace& place) {
  const JsonValue& violation = violations_of(listing.located)[i];
  const SourceRange range = range_at(listing.located, i);
  const auto line = [&out](int depth, std::string_view text) {
    out += '\n';
    out.append(static_cast<std::size_t>(8 + 2 * depth), ' ');
    out += text;
  };
  const auto number = [&out](std::uint64_t value, bool more) {
    out += std::to_string(value);
    if (more) out += ',';
  };
  out += '{';
  if (listing.baseline != nullptr) {
    line(1, listing.known(i) ? "\"baselineState\": \"unchanged\"," : "\"baselineState\": \"new\",");
  }
  line(1, "\"level\": \"error\",");
  line(1, "\"locations\": [");
  line(2, "{");
  line(3, "\"physicalLocation\": {");
  line(4, "\"artifactLocation\": {");
  line(5, "\"uri\": ");
  append_json_string(out, uri);
  if (!place.base_uri.empty()) {
    out += ',';
    line(5, "\"uriBaseId\": ");
    append_json_string(out, kBaseId);
  }
  line(4, "},");
  line(4, "\"region\": {");
  line(5, "\"endColumn\": ");
  number(range.end.column, true);
  line(5, "\"endLine\": ");
  number(range.end.line, true);
  line(5, "\"startColumn\": ");
  number(range.start.column, true);
  line(5, "\"startLine\": ");
  number(range.start.line, false);
  line(4, "}");
  line(3, "}");
  line(2, "}");
  line(1, "],");
  line(1, "\"message\": {");
  line(2, "\"text\": ");
  append_json_string(out, detail_of(violation));
  line(1, "},");
  line(1, "\"partialFingerprints\": {");
  line(2, "");
  append_json_string(out, kFingerprintName);
  out += ": ";
  append_json_string(out, fingerprint);
  line(1, "},");
  const std::string rule = text_member(violation, "rule");
  line(1, "\"ruleId\": ");
  append_json_string(out, rule);
  for (std::size_t r = 0; r < kRules.size(); ++r) {
    if (kRules[r].id != rule) continue;
    out += ',';
    line(1, "\"ruleIndex\": ");
    number(r, false);
  }
  if (listing.baseline != nullptr && listing.known(i)) {
    out += ',';
    line(1, "\"suppressions\": [");
    line(2, "{");
    line(3, "\"kind\": \"external\"");
    line(2, "}");
    line(1, "]");
  }
  line(0, "}");
}

// The log is written around its results: the run's empty "results" array
// is replaced by the results, each written in the pretty form at its depth
// in turn, so memory holds the text of the log but never a tree of every
// result (a few KiB each). The bytes are those of the whole tree written at
// once.
// The text goes to `sink` in pieces of about kPiece bytes, so the log's text
// is not held whole either.
void write_sarif_report(const Listing& listing, const ReportPlace& place, const ReportSink& sink) {
  const LocatedReport& located = listing.located;
  if (!is_true(find_member(located.report, "configured"))) {
    return sink(sarif_log(JsonValue::array(), text_member(located.report, "message"), true, &place));
  }
  if (listing.order.empty()) return sink(sarif_log(JsonValue::array(), "", true, &place));
  const std::string frame = sarif_log(JsonValue::array(), "", true, &place);
  constexpr std::string_view kEmpty = "\n      \"results\": []";
  const std::size_t at = frame.find(kEmpty);
  if (at == std::string::npos) return sink(frame);  // never: sarif_log writes the run this way
  constexpr std::size_t kPiece = 65536;
  std::string out = frame.substr(0, at) + "\n      \"results\": [";
  const std::vector<std::string> fingerprints = partial_fingerprints(listing, place);
  PagePaths uris(place, page_uri);
  const JsonValue& violations = violations_of(located);
  const char* separator = "\n";
  for (const std::size_t i : listing.order) {
    out += separator;
    separator = ",\n";
    out += "        ";
    write_result(out, listing, i, fingerprints[i], uris.of(text_member(violations[i], "file")),
                 place);
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
  }
  out += "\n      ]";
  out.append(frame, at + kEmpty.size());
  sink(out);
}

}  // namespace

std::optional<ReportFormat> report_format_named(std::string_view name) {
  if (name == "json") return ReportFormat::kJson;
  if (name == "text") return ReportFormat::kText;
  if (name == "github") return ReportFormat::kGithub;
  if (name == "sarif") return ReportFormat::kSarif;
  return std::nullopt;
}

void write_formatted_report(ReportFormat format, const LocatedReport& located,
                            const ReportPlace& place, const BaselineMatch* baseline,
                            const ReportSink& sink) {
  switch (format) {
    case ReportFormat::kText:
      return sink(text_report(listing_of(located, baseline), place));
    case ReportFormat::kGithub:
      return sink(github_report(listing_of(located, baseline), place));
    case ReportFormat::kSarif:
      return write_sarif_report(listing_of(located, baseline), place, sink);
    case ReportFormat::kJson:
      break;
  }
  sink(to_pretty_json(located.report) + "\n");
}

std::string format_report(ReportFormat format, const LocatedReport& located,
                          const ReportPlace& place, const BaselineMatch* baseline) {
  std::string out;
  write_formatted_report(format, located, place, baseline,
                         [&out](std::string_view piece) { out += piece; });
  return out;
}

std::vector<std::string> text_violation_lines(const LocatedReport& located,
                                              const ReportPlace& place) {
  const Listing listing = listing_of(located, nullptr);
  std::vector<std::string> lines;
  lines.reserve(listing.order.size());
  PagePaths paths(place, native_page_path);
  for (const std::size_t i : listing.order) lines.push_back(text_line(located, paths, i));
  return lines;
}

std::string format_failure(ReportFormat format, std::string_view message,
                           const ReportPlace* place, const FailedPage* page) {
  if (place == nullptr || page == nullptr) {
    if (format == ReportFormat::kGithub) return github_error("", message);
    if (format == ReportFormat::kSarif) return sarif_log(JsonValue::array(), message, false, nullptr);
    return "";
  }
  if (format == ReportFormat::kText) {
    if (page->at) return "";
    return native_page_path(*place, page->file) + ": " + std::string(message) + "\n";
  }
  if (format == ReportFormat::kGithub) {
    std::string properties = " file=" + github_file(*place, page->file);
    if (page->at) {
      properties +=
          ",line=" + std::to_string(page->at->line) + ",col=" + std::to_string(page->at->column);
    }
    return github_error(properties, message);
  }
  if (format == ReportFormat::kSarif) {
    JsonValue location = page_location(*place, page->file);
    if (page->at) {
      JsonValue region = JsonValue::object();
      region["startColumn"] = page->at->column;
      region["startLine"] = page->at->line;
      location["physicalLocation"]["region"] = std::move(region);
    }
    return sarif_log(JsonValue::array(), message, false, place, std::move(location));
  }
  return "";
}

std::string step_summary(const LocatedReport* report, std::string_view message,
                         const ReportPlace& place, const BaselineMatch* baseline) {
  std::string out = "### Copy check\n\n";
  if (report == nullptr) return out + markdown_cell(message) + "\n\n";
  if (!is_true(find_member(report->report, "configured"))) {
    return out + markdown_cell(text_member(report->report, "message")) + "\n\n";
  }
  const Listing listing = listing_of(*report, baseline);
  // Each closing line its own paragraph.
  std::string closing = closing_lines(listing);
  for (std::size_t end = closing.find('\n'); end != std::string::npos; end = closing.find('\n')) {
    out += markdown_cell(closing.substr(0, end)) + "\n\n";
    closing.erase(0, end + 1);
  }
  const JsonValue& violations = violations_of(*report);
  const bool any_new = std::any_of(listing.order.begin(), listing.order.end(),
                                   [&](std::size_t i) { return !listing.known(i); });
  if (!any_new) return out;
  out += "| File | Line | Rule | Detail |\n|---|---|---|---|\n";
  PagePaths files(place, [](const ReportPlace& at, const std::string& file) {
    return markdown_cell(slash_page_path(at, file));
  });
  for (const std::size_t i : listing.order) {
    if (listing.known(i)) continue;
    const JsonValue& violation = violations[i];
    out += "| " + files.of(text_member(violation, "file")) + " | " +
           std::to_string(range_at(*report, i).start.line) + " | " +
           markdown_cell(text_member(violation, "rule")) + " | " +
           markdown_cell(detail_of(violation)) + " |\n";
  }
  return out + "\n";
}

std::string github_escape_data(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

std::string github_escape_property(std::string_view text) {
  std::string out;
  for (const char c : github_escape_data(text)) {
    if (c == ':') {
      out += "%3A";
    } else if (c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

std::string folder_uri(const platform::NativePath& absolute) {
  const platform::UriPath parts = platform::uri_path(absolute);
  std::string out = "file://" + percent_encoded(parts.host, false) + "/";
  for (const std::string& segment : parts.segments) out += percent_encoded(segment, true) + "/";
  return out;
}

}  // namespace vs
