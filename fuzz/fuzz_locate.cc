// Locating violations on arbitrary pages: the maps through the cleaning
// record, the stretches that data-velmora-ignore takes out, and the report
// writers. No crash; every range lies inside the page; an element's range
// starts at its "<" and ends at its opening tag's ">"; the visible text from
// a term's range starts with the term.
//
// Input: the first byte picks a slice of the page's own lowered visible text
// as the blocked term (so terms are found often), the rest is the page. Some
// pages are also repeated up to a quarter of a megabyte for the stretches
// alone, where a quadratic search would run into the fuzzer's timeout.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/unicode.h"
#include "copycheck/copy_check.h"
#include "copycheck/source_positions.h"
#include "copycheck/text_extraction.h"
#include "fuzz/fuzz_support.h"
#include "report/report_formats.h"

namespace {

using vs::fuzz::require;
using vs::fuzz::slice;

// Lower-casing turns a capital sigma at a word's end into the final form;
// cut out of its word, the same letter lowers to the other form.
std::string without_final_sigma(std::string text) {
  for (std::size_t at = text.find("\xCF\x82"); at != std::string::npos;
       at = text.find("\xCF\x82", at)) {
    text[at + 1] = '\x83';
  }
  return text;
}

std::string lowered_visible(std::string_view page) {
  return without_final_sigma(vs::unicode::to_lower(vs::visible_text(vs::clean_document(page))));
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

void require_inside(std::string_view page, const vs::Span& span) {
  require(span.begin <= span.end && span.end <= page.size());
}

void require_range_inside(std::string_view page, const vs::SourceRange& range) {
  const std::uint64_t lines = vs::fuzz::line_count(page);
  for (const vs::SourcePosition& at : {range.start, range.last, range.end}) {
    require(at.line >= 1 && at.line <= lines && at.column >= 1);
    require(at.column <= page.size() + 1);
  }
}

void check(std::string_view page, unsigned pick) {
  vs::CleaningRecord record;
  const std::string cleaned = vs::clean_document(page, &record);
  const vs::IgnoredSpans ignored = vs::find_ignored_spans(cleaned);
  for (const std::vector<vs::Span>& spans : ignored.spans) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
      require(spans[i].begin < spans[i].end && spans[i].end <= cleaned.size());
      require(cleaned[spans[i].begin] == '<' && cleaned[spans[i].end - 1] == '>');
      require(i == 0 || spans[i - 1].end < spans[i].begin);
    }
  }
  vs::PageLocator locator(page, cleaned, record);
  vs::JsonValue violations = vs::JsonValue::array();
  std::vector<vs::SourceRange> ranges;

  // Every h1 and p by its opening tag.
  for (const std::string_view name : {"h1", "p"}) {
    std::uint64_t ordinal = 0;
    for (auto match = vs::find_element(cleaned, name, 0); match;
         match = vs::find_element(cleaned, name, match->end)) {
      const vs::Span span = locator.tag_span(vs::Span{match->begin, match->content_begin});
      require_inside(page, span);
      require(span.begin < span.end && page[span.begin] == '<' && page[span.end - 1] == '>');
      vs::JsonValue violation = vs::JsonValue::object();
      violation["element"] = ++ordinal;
      violation["file"] = "a b/p\xC3\xA9ge:1.html";
      violation["limit"] = std::uint64_t{0};
      violation["observed"] = std::uint64_t{1};
      violation["rule"] = name == "h1" ? "website.maxH1Words" : "website.maxParagraphWords";
      violations.push_back(std::move(violation));
      ranges.push_back(locator.range_of(span));
    }
  }

  // A term from the page's own text, in each stretch outside what the
  // blocked-term rule leaves out.
  const std::string term = slice(lowered_visible(page), pick);
  const std::vector<vs::Span>& terms_out = ignored.spans[2];
  std::vector<vs::TermSite> sites;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= terms_out.size(); ++i) {
    const vs::Span stretch{from, i < terms_out.size() ? terms_out[i].begin : cleaned.size()};
    if (i < terms_out.size()) from = terms_out[i].end;
    std::vector<vs::VisibleMark> marks;
    const std::string visible = vs::visible_text(
        std::string_view(cleaned).substr(stretch.begin, stretch.end - stretch.begin), marks, 16);
    const std::string text = vs::unicode::to_lower(visible);
    const auto at = vs::find_blocked_term(text, term);
    if (!at) continue;
    // Taken up at the last mark before the term, as the check does.
    vs::VisibleMark mark;
    for (vs::VisibleMark m : marks) {
      m.out = vs::unicode::to_lower(std::string_view(visible).substr(0, m.out)).size();
      if (m.out <= *at && !term.empty()) mark = m;
    }
    sites.push_back(vs::TermSite{0, term.size(), stretch, *at, mark});
  }
  for (const vs::Span& span : locator.term_spans(sites)) {
    require_inside(page, span);
    const std::string expected = trimmed(without_final_sigma(term));
    require(lowered_visible(page.substr(span.begin)).compare(0, expected.size(), expected) == 0);
    vs::JsonValue violation = vs::JsonValue::object();
    violation["file"] = "";
    violation["rule"] = "writing.blockedTerms";
    violation["term"] = term;
    violations.push_back(std::move(violation));
    ranges.push_back(locator.range_of(span));
  }
  for (const vs::SourceRange& range : ranges) require_range_inside(page, range);

  // The writers on what was found.
  vs::JsonValue report = vs::JsonValue::object();
  report["configured"] = true;
  report["filesChecked"] = std::uint64_t{1};
  report["passed"] = violations.empty();
  report["violations"] = std::move(violations);
  const vs::LocatedReport located{std::move(report), std::move(ranges), {}};
  const vs::ReportPlace place{"site", "file:///site/", ""};
  for (const vs::ReportFormat format :
       {vs::ReportFormat::kText, vs::ReportFormat::kGithub, vs::ReportFormat::kSarif}) {
    const std::string out = vs::format_report(format, located, place);
    require(!out.empty() && out.back() == '\n' && vs::unicode::is_valid_utf8(out));
  }
  const auto sarif = vs::parse_json(vs::format_report(vs::ReportFormat::kSarif, located, place));
  require(sarif.ok());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!vs::unicode::is_valid_utf8(page)) return 0;
  check(page, data[0]);
  if (size < 4096 && data[0] % 8 == 0) {
    std::string big;
    while (big.size() < 262144) big.append(page);
    const std::string cleaned = vs::clean_document(big);
    for (const std::vector<vs::Span>& spans : vs::find_ignored_spans(cleaned).spans) {
      for (const vs::Span& span : spans) require(span.end <= cleaned.size());
    }
  }
  return 0;
}
