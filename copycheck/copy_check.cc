#include "copycheck/copy_check.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/unicode.h"
#include "copycheck/html_discovery.h"
#include "copycheck/markdown_page.h"
#include "copycheck/mdx_page.h"
#include "copycheck/text_extraction.h"
#include "copycheck/text_fingerprint.h"
#include "settings/effective_settings.h"
#include "settings/project_folder.h"

namespace vs {
namespace {

constexpr std::string_view kMethod =
    "Static UTF-8 HTML only; whitespace word count; ignores script, style, template and comments.";
constexpr std::string_view kMarkdownMethod =
    "Static UTF-8 HTML, and Markdown read as its CommonMark rendering with GitHub extensions; "
    "whitespace word count; ignores script, style, template and comments.";
constexpr std::string_view kNotConfigured =
    "Set a website word limit or blocked terms before using this as a release check.";
constexpr std::string_view kH1Rule = "website.maxH1Words";
constexpr std::string_view kParagraphRule = "website.maxParagraphWords";
constexpr std::string_view kTermsRule = "writing.blockedTerms";

constexpr std::size_t kNotFound = std::string_view::npos;

// Terms at least this long are searched with Boyer-Moore-Horspool; shorter
// ones with the library's first-byte scan, which is faster for them.
constexpr std::size_t kLongTerm = 8;

// The three rules read from the effective settings.
struct CopyRules {
  std::optional<std::uint64_t> max_h1_words;
  std::optional<std::uint64_t> max_paragraph_words;
  std::vector<std::string> blocked_terms;  // as stored; "" for an entry that is not text

  bool configured() const {
    return max_h1_words || max_paragraph_words || !blocked_terms.empty();
  }
};

// A limit is in effect only for a number written as digits only; 0 included.
std::optional<std::uint64_t> limit_value(const JsonValue& effective, std::string_view key) {
  const JsonValue* value = find_member(effective, key);
  if (value == nullptr) return std::nullopt;
  return digits_only_integer(*value);
}

CopyRules read_rules(const JsonValue& effective) {
  CopyRules rules;
  rules.max_h1_words = limit_value(effective, kH1Rule);
  rules.max_paragraph_words = limit_value(effective, kParagraphRule);
  const JsonValue* terms = find_member(effective, kTermsRule);
  if (terms == nullptr || !terms->is_array()) return rules;
  for (const JsonValue& term : *terms) {
    rules.blocked_terms.push_back(term.is_string() ? term.get<std::string>() : std::string());
  }
  return rules;
}

JsonValue not_configured_report() {
  JsonValue report = JsonValue::object();
  report["configured"] = false;
  report["filesChecked"] = std::uint64_t{0};
  report["message"] = kNotConfigured;
  report["passed"] = false;
  report["violations"] = JsonValue::array();
  return report;
}

JsonValue limit_violation(const std::string& file, std::string_view rule, std::uint64_t element,
                          std::uint64_t observed, std::uint64_t limit) {
  JsonValue violation = JsonValue::object();
  violation["element"] = element;
  violation["file"] = file;
  violation["limit"] = limit;
  violation["observed"] = observed;
  violation["rule"] = rule;
  return violation;
}

JsonValue term_violation(const std::string& file, const std::string& term) {
  JsonValue violation = JsonValue::object();
  violation["file"] = file;
  violation["rule"] = kTermsRule;
  violation["term"] = term;
  return violation;
}

bool is_alphanumeric_before(std::string_view text, std::size_t pos) {
  if (pos == 0) return false;
  return unicode::is_alphanumeric(unicode::decode_previous(text, pos));
}

bool is_alphanumeric_after(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return false;
  return unicode::is_alphanumeric(unicode::decode_next(text, pos));
}

bool counts_at(std::string_view text, std::size_t at, std::size_t length) {
  return !is_alphanumeric_before(text, at) && !is_alphanumeric_after(text, at + length);
}

// All blocked terms of a check, lower-cased once, searched in one pass over
// a page's text. A term is reported when any of its occurrences counts,
// which is what the one-term search finds too (it examines every occurrence
// start in turn); one pass instead of one per term keeps a page with twenty
// terms about as cheap as a page with one.
class BlockedTermSet {
 public:
  explicit BlockedTermSet(const std::vector<std::string>& terms) {
    for (const std::string& term : terms) lowered_.push_back(unicode::to_lower(term));
    for (std::size_t i = 0; i < lowered_.size(); ++i) {
      const std::string& term = lowered_[i];
      if (term.empty()) continue;  // found by contains_blocked_term
      const auto first = static_cast<unsigned char>(term[0]);
      by_first_byte_[first].push_back(i);
      if (term.size() == 1) {
        single_byte_[first] = true;
      } else {
        pairs_[first << 8 | static_cast<unsigned char>(term[1])] = true;
      }
    }
  }

  // Term i lower-cased.
  const std::string& lowered(std::size_t i) const { return lowered_[i]; }

  // Sets at[i], for each term i that has none yet (npos), to the byte offset
  // of its first occurrence that counts in `text` (lower-cased, valid
  // UTF-8), where it has one.
  void find_in(std::string_view text, std::vector<std::size_t>& at) const {
    std::size_t remaining = 0;
    for (std::size_t i = 0; i < lowered_.size(); ++i) {
      if (at[i] != kNotFound) continue;
      if (!lowered_[i].empty()) {
        ++remaining;
        continue;
      }
      at[i] = find_blocked_term(text, "").value_or(kNotFound);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t pos = 0; remaining > 0 && pos < text.size(); ++pos) {
      const unsigned first = bytes[pos];
      const unsigned second = pos + 1 < text.size() ? bytes[pos + 1] : 0;
      if (!single_byte_[first] && !pairs_[first << 8 | second]) continue;
      for (std::size_t index : by_first_byte_[first]) {
        const std::string& term = lowered_[index];
        if (at[index] != kNotFound || text.compare(pos, term.size(), term) != 0) continue;
        if (!counts_at(text, pos, term.size())) continue;
        at[index] = pos;
        --remaining;
      }
    }
  }

  std::size_t size() const { return lowered_.size(); }

 private:
  std::vector<std::string> lowered_;
  std::array<std::vector<std::size_t>, 256> by_first_byte_;
  std::array<bool, 256> single_byte_{};
  std::bitset<65536> pairs_;
};

// What one page is checked against: the rules and their blocked terms.
struct PageChecks {
  const CopyRules& rules;
  BlockedTermSet terms;
};

// What a page's violations point at, kept only when they are to be located:
// the opening tags of the H1 and paragraph elements, and for each term where
// the check found it (a byte offset in the lowered visible text of a stretch
// of the cleaned page).
struct PageSites {
  std::string cleaned;
  CleaningRecord record;
  std::vector<Span> h1;
  std::vector<Span> paragraphs;
  std::vector<TermSite> terms;
};

// Where the fingerprints of violations go, one per violation ("" for a
// term), when the caller wants them.
using Fingerprints = std::vector<std::string>;

// The words of cleaned[content] outside the `ignored` spans. A span starts
// at a "<" and ends after a ">", where visible_text puts a space anyway, so
// no word runs across one.
std::uint64_t words_outside(std::string_view cleaned, Span content,
                            const std::vector<Span>& ignored, std::size_t from) {
  std::uint64_t words = 0;
  std::size_t pos = content.begin;
  for (std::size_t i = from; i < ignored.size() && ignored[i].begin < content.end; ++i) {
    if (ignored[i].begin > pos) {
      words += count_words(visible_text(cleaned.substr(pos, ignored[i].begin - pos)));
    }
    pos = std::max(pos, ignored[i].end);
  }
  if (pos < content.end) {
    words += count_words(visible_text(cleaned.substr(pos, content.end - pos)));
  }
  return words;
}

// Appends a violation for every element whose word count exceeds the limit;
// with `sites`, also the element's opening tag; with `fingerprints`, the
// fingerprint of the element's visible text. An element that starts in an
// `ignored` span is passed over but keeps its ordinal; the words of its
// content in such spans are not counted.
void check_limit(std::string_view cleaned, Element element, std::string_view rule,
                 std::uint64_t limit, const std::vector<Span>& ignored, const std::string& file,
                 JsonValue& violations, std::vector<Span>* sites, Fingerprints* fingerprints) {
  const std::string_view name = element == Element::kH1 ? "h1" : "p";
  std::uint64_t ordinal = 0;
  std::size_t next_ignored = 0;  // the first span that does not end before the element
  for (std::optional<ElementMatch> match = find_element(cleaned, name, 0); match;
       match = find_element(cleaned, name, match->end)) {
    ++ordinal;
    while (next_ignored < ignored.size() && ignored[next_ignored].end <= match->begin) {
      ++next_ignored;
    }
    const Span content{match->content_begin, match->content_end};
    std::uint64_t words = 0;
    if (next_ignored == ignored.size() || ignored[next_ignored].begin >= content.end) {
      words = count_words(visible_text(cleaned.substr(content.begin, content.end - content.begin)));
    } else if (ignored[next_ignored].begin <= match->begin) {
      continue;
    } else {
      words = words_outside(cleaned, content, ignored, next_ignored);
    }
    if (words <= limit) continue;
    violations.push_back(limit_violation(file, rule, ordinal, words, limit));
    if (sites) sites->push_back(Span{match->begin, match->content_begin});
    if (fingerprints) {
      fingerprints->push_back(text_fingerprint(
          visible_text(cleaned.substr(content.begin, content.end - content.begin))));
    }
  }
}

// unicode::to_lower(visible_text(fragment)), with `marks` (see visible_text)
// whose `out` is an offset of the lowered text. The text is lowered a piece
// at a time, from mark to mark: each piece before a mark ends in a space, and
// lower-casing looks across no space (a capital sigma's final form depends
// on letters up to the nearest character that is not case-ignorable, and a
// space is not), so the pieces lowered give the whole text lowered.
std::string lowered_with_marks(std::string_view fragment, std::vector<VisibleMark>& marks,
                               std::size_t spacing) {
  const std::string visible = visible_text(fragment, marks, spacing);
  // Lower-casing rarely changes a text's length: room for all of it up
  // front spares growing a page-sized text piece by piece.
  std::string lowered;
  lowered.reserve(visible.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    // A mark after the last visible character (its space dropped at the
    // text's end) has nothing to take up.
    if (marks[i].out > visible.size()) {
      marks.resize(i);
      break;
    }
    lowered += unicode::to_lower(std::string_view(visible).substr(from, marks[i].out - from));
    from = marks[i].out;
    marks[i].out = lowered.size();
  }
  lowered += unicode::to_lower(std::string_view(visible).substr(from));
  return lowered;
}

// The first occurrence that counts of each term in the visible text of the
// cleaned page outside the `ignored` spans. Each stretch between them is
// searched as a text of its own, so an occurrence never runs across a span
// and a span's edge counts as the text's edge. Stretches without visible
// text are passed over, unless every one is empty.
//
// With `locating`, each site also gets the last place before it where its
// stretch's visible text can be taken up (VisibleMark, one every kMarkSpacing
// bytes), so that locating it derives that text again from there, not from
// the stretch's start.
std::vector<TermSite> find_terms(std::string_view cleaned, const BlockedTermSet& terms,
                                 const std::vector<Span>& ignored, bool locating) {
  constexpr std::size_t kMarkSpacing = 2048;
  std::vector<std::size_t> at(terms.size(), kNotFound);
  std::vector<Span> stretches(terms.size());
  std::vector<VisibleMark> from(terms.size());
  std::vector<VisibleMark> marks;
  std::size_t pos = 0;
  bool searched = false;
  for (std::size_t i = 0; i <= ignored.size(); ++i) {
    const Span stretch{pos, i < ignored.size() ? ignored[i].begin : cleaned.size()};
    if (i < ignored.size()) pos = ignored[i].end;
    const std::string_view fragment = cleaned.substr(stretch.begin, stretch.end - stretch.begin);
    marks.clear();
    const std::string text = locating ? lowered_with_marks(fragment, marks, kMarkSpacing)
                                      : unicode::to_lower(visible_text(fragment));
    const bool last_chance = i == ignored.size() && !searched;
    if (text.empty() && !last_chance) continue;
    searched = true;
    const std::vector<std::size_t> before = at;
    terms.find_in(text, at);
    for (std::size_t t = 0; t < at.size(); ++t) {
      if (at[t] == before[t]) continue;
      stretches[t] = stretch;
      // An empty term is located from the stretch's start, as an empty text
      // is placed where its stretch starts.
      if (terms.lowered(t).empty()) continue;
      const auto after = std::upper_bound(
          marks.begin(), marks.end(), at[t],
          [](std::size_t offset, const VisibleMark& mark) { return offset < mark.out; });
      if (after != marks.begin()) from[t] = *(after - 1);
    }
  }
  std::vector<TermSite> sites;
  for (std::size_t t = 0; t < at.size(); ++t) {
    if (at[t] != kNotFound) {
      sites.push_back(TermSite{t, terms.lowered(t).size(), stretches[t], at[t], from[t]});
    }
  }
  return sites;
}

// Appends the page's violations: H1, then paragraphs, then terms in the
// order they are stored, each term at most once. With `sites`, also records
// what each one points at.
void check_page(std::string_view page, const std::string& file, const PageChecks& checks,
                JsonValue& violations, PageSites* sites, Fingerprints* fingerprints) {
  std::string cleaned = clean_document(page, sites ? &sites->record : nullptr);
  const IgnoredSpans ignored = find_ignored_spans(cleaned);
  const CopyRules& rules = checks.rules;
  if (rules.max_h1_words) {
    check_limit(cleaned, Element::kH1, kH1Rule, *rules.max_h1_words, ignored.spans[0], file,
                violations, sites ? &sites->h1 : nullptr, fingerprints);
  }
  if (rules.max_paragraph_words) {
    check_limit(cleaned, Element::kP, kParagraphRule, *rules.max_paragraph_words,
                ignored.spans[1], file, violations, sites ? &sites->paragraphs : nullptr,
                fingerprints);
  }
  if (!rules.blocked_terms.empty()) {
    for (TermSite& site : find_terms(cleaned, checks.terms, ignored.spans[2], sites != nullptr)) {
      violations.push_back(term_violation(file, rules.blocked_terms[site.term]));
      if (sites) sites->terms.push_back(site);
      if (fingerprints) fingerprints->emplace_back();
    }
  }
  if (sites) sites->cleaned = std::move(cleaned);
}

// The page span of each of the page's violations, in report order.
std::vector<Span> locate_page(std::string_view page, PageSites& sites, PageLocator& locator) {
  locator.reset(page, std::move(sites.cleaned), sites.record);
  std::vector<Span> spans;
  for (const Span& tag : sites.h1) spans.push_back(locator.tag_span(tag));
  for (const Span& tag : sites.paragraphs) spans.push_back(locator.tag_span(tag));
  for (const Span& span : locator.term_spans(sites.terms)) spans.push_back(span);
  return spans;
}

// What a check gathers besides the report, when its caller asks.
struct Extras {
  std::vector<SourceRange>* ranges = nullptr;
  Fingerprints* fingerprints = nullptr;
  std::optional<FailedPage>* failed_page = nullptr;  // the page a failure is tied to
};

// A failure of one page (at `at` in it, if given): its message, and the
// page named for the caller that asked.
Failure page_failure(std::string message, const HtmlFile& file, const Extras& extras,
                     std::optional<SourcePosition> at = std::nullopt) {
  if (extras.failed_page) *extras.failed_page = FailedPage{file.file, at};
  return Failure{std::move(message)};
}

// The most HTML a Markdown page may render to: sixteen times the scan's
// budget, room for any page of text (escaping a character makes at most six
// bytes of it), while a page of tables that pad every row to a wide header
// is stopped long before it exhausts memory or time.
std::size_t rendering_limit(std::size_t budget) {
  return budget > kMaxMarkdownBytes / 16 ? kMaxMarkdownBytes : budget * 16;
}

// The locators a check reuses from page to page: one for the HTML the rules
// read, one for a Markdown page's source.
struct Locators {
  PageLocator page{""};
  PageLocator source{""};
};

// How a failure names a page: its `file` text, or for a page that is the
// check's path itself, its file name.
std::string page_name(const HtmlFile& file) {
  if (!file.file.empty()) return file.file;
  return platform::path_to_text(file.path.filename());
}

// Checks one page that is in memory, and with `extras.ranges` locates its
// violations. A Markdown page is checked as its rendering and located in
// its source; an MDX page is first read as the Markdown it shows, and fails
// with "<page>:<line>:<column>: MDX ..." where it cannot be read.
Status check_read_page(const std::string& page, const HtmlFile& file, const PageChecks& checks,
                       std::size_t budget, const Extras& extras, Locators& locators,
                       JsonValue& violations) {
  const bool locate = extras.ranges != nullptr;
  std::optional<MdxMarkdown> mdx;
  if (file.mdx) {
    SourcePosition failed_at;
    auto read = read_mdx(page, &failed_at);
    if (!read.ok()) {
      return page_failure(page_name(file) + ":" + read.message(), file, extras, failed_at);
    }
    mdx = std::move(read.value());
  }
  const std::string& markdown = mdx ? mdx->text : page;
  MarkdownRendering rendering;
  std::string_view html = page;
  if (file.markdown) {
    const std::size_t limit = rendering_limit(budget);
    rendering = render_markdown(markdown, locate, file.mdx, limit);
    if (rendering.too_large) {
      return page_failure("Markdown renders to more than " + std::to_string(limit / 1048576) +
                              " MiB of HTML",
                          file, extras);
    }
    html = rendering.html;
  }
  if (!locate) {
    check_page(html, file.file, checks, violations, nullptr, extras.fingerprints);
    return {};
  }
  PageSites sites;
  const std::size_t before = violations.size();
  check_page(html, file.file, checks, violations, &sites, extras.fingerprints);
  if (violations.size() == before) return {};
  const std::size_t blocks = sites.h1.size() + sites.paragraphs.size();
  const std::vector<Span> spans = locate_page(html, sites, locators.page);
  std::vector<SourceRange> ranges;
  if (!file.markdown) {
    ranges = locators.page.ranges_of(spans);
  } else {
    std::vector<Span> in_source;
    in_source.reserve(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const Span in = source_span(rendering, markdown, spans[i]);
      in_source.push_back(mdx ? mdx->to_source(in, i < blocks) : in);
    }
    locators.source.reset(page, std::string(), CleaningRecord{});
    ranges = locators.source.ranges_of(in_source);
  }
  extras.ranges->insert(extras.ranges->end(), ranges.begin(), ranges.end());
  return {};
}

// Reads and checks the pages in order, one at a time: a page's bytes and
// texts are dropped before the next is read. Each read is bounded by what
// is left of the budget plus one byte, so no more than the budget and one
// byte is ever held, and a page that crosses it is caught by its size.
// With `extras.ranges`, also locates every violation while its page is in
// memory. `markdown` words the budget's message for pages of both kinds.
Result<JsonValue> check_pages(const std::vector<HtmlFile>& files, const PageChecks& checks,
                              std::size_t budget, bool markdown, const Extras& extras) {
  JsonValue violations = JsonValue::array();
  std::size_t total = 0;
  Locators locators;
  for (const HtmlFile& file : files) {
    auto page = platform::read_file(file.path, budget - total + 1);
    if (!page.ok()) return page_failure(page.error().text, file, extras);
    total += page.value().size();
    if (total > budget) {
      return Failure{std::string(markdown ? "HTML and Markdown scan exceeds " : "HTML scan exceeds ") +
                     std::to_string(budget / 1048576) + " MiB"};
    }
    if (!unicode::is_valid_utf8(page.value())) {
      return page_failure(file.markdown ? "Markdown must be UTF-8" : "HTML must be UTF-8", file,
                          extras);
    }
    const Status checked =
        check_read_page(page.value(), file, checks, budget, extras, locators, violations);
    if (!checked.ok()) return checked.failure();
  }
  return violations;
}

// The canonical path named by the `path` argument.
Result<platform::NativePath> check_root(const JsonValue& arguments) {
  const std::string* path = string_member(arguments, "path");
  if (path == nullptr) return Failure{"path is required"};
  // C interfaces would stop at a NUL and act on a different path.
  if (path->find('\0') != std::string::npos) return Failure{"HTML path not found"};
  auto root = platform::canonical_path(platform::path_from_text(*path));
  if (!root.ok()) return Failure{"HTML path not found"};
  return std::move(root.value());
}

// The explicit `projectPath` resolved, else the nearest project above root.
Result<std::optional<std::string>> choose_project(const SettingsDocument& document,
                                                  const JsonValue& arguments,
                                                  const platform::NativePath& root) {
  const std::string* project_path = string_member(arguments, "projectPath");
  if (project_path == nullptr) return find_project_for_path(document, root);
  auto folder = resolve_project_folder(*project_path);
  if (!folder.ok()) return folder.failure();
  return std::optional<std::string>(std::move(folder->key));
}

JsonValue configured_report(std::size_t files_checked, const std::optional<std::string>& scope,
                            bool read_markdown, JsonValue violations) {
  JsonValue report = JsonValue::object();
  report["configured"] = true;
  report["filesChecked"] = static_cast<std::uint64_t>(files_checked);
  report["method"] = read_markdown ? kMarkdownMethod : kMethod;
  report["passed"] = violations.empty();
  report["scope"] = scope ? JsonValue(*scope) : JsonValue(nullptr);
  report["violations"] = std::move(violations);
  return report;
}

// Finds a term in a text from a given byte offset; npos when it is absent.
class TermFinder {
 public:
  explicit TermFinder(std::string_view term)
      : term_(term), searcher_(term.begin(), term.size() >= kLongTerm ? term.end() : term.begin()) {}

  std::size_t find(std::string_view text, std::size_t from) const {
    if (term_.size() < kLongTerm) return text.find(term_, from);
    const auto match = searcher_(text.begin() + from, text.end());
    if (match.first == text.end()) return std::string_view::npos;
    return static_cast<std::size_t>(match.first - text.begin());
  }

 private:
  std::string_view term_;
  std::boyer_moore_horspool_searcher<std::string_view::const_iterator> searcher_;
};

// The check within the limits of `options`; with `extras`, every violation
// is also located and fingerprinted.
ToolOutcome run_check(const SettingsDocument& document, const JsonValue& arguments,
                      const CheckOptions& options, const Extras& extras) {
  auto root = check_root(arguments);
  if (!root.ok()) return root.failure();
  auto project = choose_project(document, arguments, root.value());
  if (!project.ok()) return project.failure();
  const std::optional<std::string>& scope = project.value();
  auto effective = effective_settings(document, scope ? &*scope : nullptr);
  if (!effective.ok()) return effective.failure();
  const CopyRules rules = read_rules(effective.value());
  if (!rules.configured()) return not_configured_report();
  const DiscoveryOptions discovery{&options.exclude, options.max_pages, options.markdown};
  auto files = find_html_files(root.value(), discovery);
  if (!files.ok()) return files.failure();
  if (files->empty()) {
    return Failure{options.markdown ? "No static HTML or Markdown files found"
                                    : "No static HTML files found"};
  }
  const bool read_markdown = std::any_of(files->begin(), files->end(),
                                         [](const HtmlFile& file) { return file.markdown; });
  const PageChecks checks{rules, BlockedTermSet(rules.blocked_terms)};
  auto violations = check_pages(files.value(), checks, options.max_bytes,
                                options.markdown || read_markdown, extras);
  if (!violations.ok()) return violations.failure();
  return configured_report(files->size(), scope, read_markdown, std::move(violations.value()));
}

}  // namespace

ToolOutcome check_website_copy(const SettingsDocument& document, const JsonValue& arguments) {
  return run_check(document, arguments, CheckOptions{}, Extras{});
}

Result<LocatedReport> check_website_copy_located(const SettingsDocument& document,
                                                 const JsonValue& arguments,
                                                 const CheckOptions& options,
                                                 std::optional<FailedPage>* failed_page) {
  std::vector<SourceRange> ranges;
  Fingerprints fingerprints;
  const Extras extras{options.locate ? &ranges : nullptr, &fingerprints, failed_page};
  ToolOutcome report = run_check(document, arguments, options, extras);
  if (!report.ok()) return report.failure();
  return LocatedReport{std::move(report.value()), std::move(ranges), std::move(fingerprints)};
}

std::optional<std::string> find_project_for_path(const SettingsDocument& document,
                                                 const platform::NativePath& root) {
  const JsonValue* projects = find_member(document, "projects");
  if (projects == nullptr || !projects->is_object()) return std::nullopt;
  auto canonical = platform::canonical_path(root);
  if (!canonical.ok()) return std::nullopt;
  std::optional<platform::NativePath> folder = std::move(canonical.value());
  const auto type = platform::file_type(*folder);
  if (type.ok() && type.value() != platform::FileType::kDirectory) {
    folder = platform::canonical_parent(*folder);
  }
  for (; folder; folder = platform::canonical_parent(*folder)) {
    const std::string text = platform::path_to_text(*folder);
    for (const auto& member : projects->items()) {
      if (platform::same_folder_text(member.key(), text)) return member.key();
    }
  }
  return std::nullopt;
}

// Occurrences are taken left to right. One that does not count (a letter or
// digit touches it) moves the search one character past its start rather
// than past its end: an overlapping occurrence that does count ("a a" in
// "ba a a") is still found, and the empty term, which occurs at every
// character boundary including both ends, advances instead of repeating.
std::optional<std::size_t> find_blocked_term(std::string_view text, std::string_view term) {
  const TermFinder finder(term);
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t at = finder.find(text, from);
    if (at == std::string_view::npos) return std::nullopt;
    if (counts_at(text, at, term.size())) return at;
    if (at == text.size()) return std::nullopt;
    from = at;
    unicode::decode_next(text, from);
  }
  return std::nullopt;
}

bool contains_blocked_term(std::string_view text, std::string_view term) {
  return find_blocked_term(text, term).has_value();
}

}  // namespace vs
