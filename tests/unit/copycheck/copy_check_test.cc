#include "copycheck/copy_check.h"

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/json.h"
#include "common/unicode.h"
#include "tests/unit/copycheck/temp_folder.h"

namespace vs {
namespace {

using platform::NativePath;
using test_support::TempFolder;

const std::string kMethod =
    "Static UTF-8 HTML only; whitespace word count; ignores script, style, template and comments.";
const std::string kNotConfigured =
    R"({"configured":false,"filesChecked":0,"message":"Set a website word limit or blocked terms before using this as a release check.","passed":false,"violations":[]})";

std::string text_of(const NativePath& path) { return platform::path_to_text(path); }

// The project key of a folder, as the settings file would hold it.
std::string key_of(const NativePath& folder) {
  return text_of(platform::canonical_path(folder).value());
}

// A settings document whose `global` object is the given JSON text.
SettingsDocument with_global(std::string_view global) {
  SettingsDocument document = empty_settings_document();
  document["global"] = parse_json(global).value();
  return document;
}

JsonValue path_argument(const NativePath& path) {
  JsonValue arguments = JsonValue::object();
  arguments["path"] = text_of(path);
  return arguments;
}

// The report as compact JSON, or "failure: <message>".
std::string run(const SettingsDocument& document, const JsonValue& arguments) {
  const ToolOutcome outcome = check_website_copy(document, arguments);
  if (!outcome.ok()) return "failure: " + outcome.message();
  return to_compact_json(outcome.value());
}

std::string run(const SettingsDocument& document, const NativePath& path) {
  return run(document, path_argument(path));
}

// The report of a configured check, `violations` given as JSON text.
std::string report(int files, bool passed, std::string_view scope, std::string_view violations) {
  return R"({"configured":true,"filesChecked":)" + std::to_string(files) + R"(,"method":")" +
         kMethod + R"(","passed":)" + (passed ? "true" : "false") + R"(,"scope":)" +
         std::string(scope) + R"(,"violations":)" + std::string(violations) + "}";
}

std::string json_text(std::string_view text) { return to_compact_json(JsonValue(std::string(text))); }

TEST(CheckWebsiteCopy, FailsOnArgumentsAndPaths) {
  TempFolder temp;
  const NativePath site = temp.folder("site");
  const NativePath file = temp.write("notes.txt", "no pages");
  const SettingsDocument unconfigured = empty_settings_document();
  const SettingsDocument configured = with_global(R"({"website.maxH1Words":5})");
  struct Case {
    std::string label;
    const SettingsDocument& document;
    JsonValue arguments;
    std::string expected;
  };
  JsonValue with_nul = path_argument(site);
  with_nul["path"] = text_of(site) + std::string(1, '\0');
  JsonValue missing_project = path_argument(site);
  missing_project["projectPath"] = text_of(temp.at("nowhere"));
  JsonValue file_project = path_argument(site);
  file_project["projectPath"] = text_of(file);
  const Case cases[] = {
      {"arguments null", unconfigured, JsonValue(), "failure: path is required"},
      {"arguments array", unconfigured, JsonValue::array(), "failure: path is required"},
      {"no path", unconfigured, JsonValue::object(), "failure: path is required"},
      {"path a number", unconfigured, parse_json(R"({"path":5})").value(),
       "failure: path is required"},
      {"missing path", unconfigured, path_argument(temp.at("nowhere")),
       "failure: HTML path not found"},
      {"empty path", unconfigured, parse_json(R"({"path":""})").value(),
       "failure: HTML path not found"},
      {"path holding NUL", unconfigured, with_nul, "failure: HTML path not found"},
      {"missing project", unconfigured, missing_project, "failure: Project folder not found"},
      {"file as project", unconfigured, file_project, "failure: Choose a project folder"},
      {"no page in folder", configured, path_argument(site), "failure: No static HTML files found"},
      {"file that is no page", configured, path_argument(file),
       "failure: No static HTML files found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.document, c.arguments), c.expected) << c.label;
  }
}

TEST(CheckWebsiteCopy, ReportsNotConfiguredWithoutLookingAtPages) {
  TempFolder temp;
  // Invalid UTF-8 would fail the check if the page were read.
  const NativePath site = temp.folder("site");
  temp.write("site/index.html", "<h1>\xff</h1>");
  const char* const globals[] = {
      R"({})",
      R"({"writing.guidance":"Be brief."})",
      R"({"website.maxH1Words":"5","website.maxParagraphWords":null})",
      R"({"website.maxH1Words":-1,"website.maxParagraphWords":1.5})",
      R"({"website.maxH1Words":1e2,"website.maxParagraphWords":18446744073709551616})",
      R"({"website.maxH1Words":[5],"website.maxParagraphWords":{"n":5}})",
      R"({"writing.blockedTerms":[]})",
      R"({"writing.blockedTerms":"AI"})",
  };
  for (const char* global : globals) {
    EXPECT_EQ(run(with_global(global), site), kNotConfigured) << global;
  }
  // Even a folder without pages.
  EXPECT_EQ(run(empty_settings_document(), temp.folder("empty")), kNotConfigured);
}

TEST(CheckWebsiteCopy, WordLimitsPassAtTheLimitAndReportEachElementOver) {
  TempFolder temp;
  const NativePath page = temp.write(
      "index.html",
      "<h1>One two</h1><p>a b c</p><h1>Short</h1><p>a b c d</p><H1 class=x>One <em>two</em> "
      "three</H1><p>ok</p>");
  EXPECT_EQ(run(with_global(R"({"website.maxH1Words":2,"website.maxParagraphWords":3})"), page),
            report(1, false, "null",
                   R"([{"element":3,"file":"","limit":2,"observed":3,"rule":"website.maxH1Words"},)"
                   R"({"element":2,"file":"","limit":3,"observed":4,"rule":"website.maxParagraphWords"}])"));
  EXPECT_EQ(run(with_global(R"({"website.maxH1Words":3,"website.maxParagraphWords":4})"), page),
            report(1, true, "null", "[]"));
}

TEST(CheckWebsiteCopy, ZeroIsALimit) {
  TempFolder temp;
  const NativePath page = temp.write("index.html", "<p></p><p> &amp; </p><p>Word</p>");
  EXPECT_EQ(run(with_global(R"({"website.maxParagraphWords":0})"), page),
            report(1, false, "null",
                   R"([{"element":3,"file":"","limit":0,"observed":1,"rule":"website.maxParagraphWords"}])"));
}

TEST(CheckWebsiteCopy, OrdersViolationsByPageThenRuleThenTerm) {
  TempFolder temp;
  const NativePath site = temp.folder("site");
  temp.write("site/b/c.html", "<p>alpha only</p>");
  temp.write("site/a.html",
             "<p>one two three</p><h1>Alpha zeta zeta</h1><p>zeta</p><h1>x y z</h1>");
  temp.write("site/b.html", "<p>clean</p>");
  // "b/c.html" with the system's separator, as the standard library names it.
  const std::string c_html =
      json_text(std::string("b") + static_cast<char>(std::filesystem::path::preferred_separator) +
                "c.html");
  EXPECT_EQ(
      run(with_global(R"({"website.maxH1Words":2,"website.maxParagraphWords":2,)"
                      R"("writing.blockedTerms":["zeta","missing","alpha"]})"),
          site),
      report(3, false, "null",
             R"([{"element":1,"file":"a.html","limit":2,"observed":3,"rule":"website.maxH1Words"},)"
             R"({"element":2,"file":"a.html","limit":2,"observed":3,"rule":"website.maxH1Words"},)"
             R"({"element":1,"file":"a.html","limit":2,"observed":3,"rule":"website.maxParagraphWords"},)"
             R"({"file":"a.html","rule":"writing.blockedTerms","term":"zeta"},)"
             R"({"file":"a.html","rule":"writing.blockedTerms","term":"alpha"},)"
             R"({"file":)" + c_html + R"(,"rule":"writing.blockedTerms","term":"alpha"}])"));
}

TEST(CheckWebsiteCopy, BlockedTermsMatchWholeWordsOfVisibleText) {
  struct Case {
    const char* body;
    const char* term;  // JSON
    bool found;
  };
  const Case cases[] = {
      {"<p>Built with AI today</p>", R"("AI")", true},
      {"<p>ai</p>", R"("AI")", true},
      {"<p>Ai.</p>", R"("AI")", true},
      {"<p>(AI)</p>", R"("AI")", true},
      {"<p>AIR</p>", R"("AI")", false},
      {"<p>PAID</p>", R"("AI")", false},
      {"<p>AI2</p>", R"("AI")", false},
      {"<p>PAID, then AI</p>", R"("AI")", true},
      {"<p>a co-op</p>", R"("co")", true},
      {"<p>ba a a</p>", R"("a a")", true},
      {"<p>ba a</p>", R"("a a")", false},
      {"<p>say ai</p>", R"(" ai")", false},
      {"<p>say, ai</p>", R"(" ai")", true},
      {"<p>Hello world</p>", "5", false},
      {"<p>Hello, world</p>", "5", true},
      {"<p>Hello</p>", R"("")", false},
      {"<p></p>", R"("")", true},
      {"<p>Hello</p>!", "null", true},
      {"<p>\xce\x9f\xce\x94\xce\x9f\xce\xa3 \xce\x9a\xce\x91\xce\x99</p>",
       R"("\u039f\u0394\u039f\u03a3")", true},
      {"<p>\xce\x9f\xce\x94\xce\x9f\xce\xa3 \xce\x9a\xce\x91\xce\x99</p>",
       R"("\u03bf\u03b4\u03bf\u03c3")", false},
      {"<p>na\xc3\xafve</p>", R"("ve")", false},
      {"<title>AI</title><p>x</p>", R"("AI")", true},
      {"<p>x</p><img alt=\"AI\" title=\"AI\">", R"("AI")", false},
      {"<script>AI</script><style>AI</style><template>AI</template><!-- AI --><p>x</p>",
       R"("AI")", false},
  };
  TempFolder temp;
  for (const Case& c : cases) {
    const std::string label = std::string(c.body) + " / " + c.term;
    const NativePath page = temp.write("index.html", c.body);
    const JsonValue term = parse_json(c.term).value();
    SettingsDocument document = empty_settings_document();
    document["global"]["writing.blockedTerms"] = JsonValue::array({term});
    const std::string stored = term.is_string() ? term.get<std::string>() : "";
    const std::string violations =
        c.found ? R"([{"file":"","rule":"writing.blockedTerms","term":)" + json_text(stored) + "}]"
                : "[]";
    EXPECT_EQ(run(document, page), report(1, !c.found, "null", violations)) << label;
  }
}

TEST(ContainsBlockedTerm, FindsTheFirstOccurrenceWithNonAlphanumericNeighbours) {
  struct Case {
    std::string_view text;
    std::string_view term;
    bool found;
  };
  const Case cases[] = {
      {"ai", "ai", true},
      {"air", "ai", false},
      {"paid ai", "ai", true},
      {"aiai ai", "ai", true},
      {"ba a a", "a a", true},
      {"ba a ab", "a a", false},
      {"a.a", ".", false},
      {"(.)", ".", true},
      {"", "", true},
      {"hello", "", false},
      {"hello world", "", false},
      {"hello, world", "", true},
      {"hello ", "", true},
      {"x\xc2\xb2", "x", false},            // U+00B2 is Numeric
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5", false},  // both Alphabetic
      {"x\xe2\x80\x8b", "x", true},         // U+200B is neither
      {"\xce\xbf\xce\xb4\xce\xbf\xcf\x82", "\xce\xbf\xce\xb4\xce\xbf\xcf\x83", false},
      {"quick brown fox", "quick brown fox", true},
      {"thequick brown fox", "quick brown fox", false},
      {"cab ab ab ab ab", "ab ab ab ab", true},
      {"cab ab ab ab abc", "ab ab ab ab", false},
      {"one two three four", "two three fou", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contains_blocked_term(c.text, c.term), c.found)
        << '"' << c.text << "\" / \"" << c.term << '"';
  }
}

// The whole check's blocked-term results against the one-term search, term
// by term, on generated texts. Terms share first bytes (ASCII and Greek),
// are one byte long, are prefixes of one another, are eight bytes and more
// long, and overlap their own occurrences ("abab" in "ababab"); letters come
// in both cases, also outside ASCII. The texts hold no tag, reference or
// doubled space and start and end with a visible character, so the page's
// visible text is the text itself.
TEST(CheckWebsiteCopy, BlockedTermsAgreeWithTheOneTermSearchOnGeneratedTexts) {
  constexpr std::string_view kTermPool[] = {
      "a", "b", "-", ".", "ab", "aba", "abab", "ababab", "abababab", "ababababab", "a b", "b a",
      "a-b", "ba", "bab", "aa", "aaaaaaaa", "a a a", "alpha", "alphabet", "ALPHA BETA", "x1",
      "\u03a9", "\u03c9", "\u03c9\u03b1", "\u03a9\u0391\u0392",
      "\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6\u03b7\u03b8", "\u00e9", "\u00c9", "\u00e9a",
      "\u00c9\u00e9", "stra\u00dfe", "STRASSE", "\u00e9-\u00c9-\u00e9", "ab.ab", "-a-",
  };
  constexpr std::string_view kPieces[] = {
      "a", "b", "ab", "ba", "aa", "abab", "-", ".", "\u03a9", "\u03c9", "\u03b1", "\u0391",
      "\u03b2", "\u0392", "\u00e9", "\u00c9", "x", "1", "alpha", "BETA", "stra\u00dfe",
      "STRASSE", "\u03b3\u03b4\u03b5\u03b6\u03b7\u03b8",
  };
  constexpr int kChecks = 60;
  constexpr int kPagesPerCheck = 20;
  TempFolder temp;
  const NativePath site = temp.folder("site");
  std::mt19937 random(1306);
  for (int check = 0; check < kChecks; ++check) {
    std::vector<std::string> terms;
    JsonValue stored = JsonValue::array();
    for (const std::string_view term : kTermPool) {
      if (random() % 3 == 0) continue;
      terms.emplace_back(term);
      stored.push_back(std::string(term));
    }
    SettingsDocument document = empty_settings_document();
    document["global"]["writing.blockedTerms"] = stored;
    std::string violations;
    std::string texts;
    for (int page = 0; page < kPagesPerCheck; ++page) {
      std::string text(kPieces[random() % std::size(kPieces)]);
      for (std::size_t n = random() % 24; n > 0; --n) {
        if (random() % 3 == 0) text += ' ';
        text += kPieces[random() % std::size(kPieces)];
      }
      const std::string name = std::string(page < 10 ? "p0" : "p") + std::to_string(page) + ".html";
      temp.write("site/" + name, "<p>" + text + "</p>");
      texts += name + ": " + text + "\n";
      const std::string lowered = unicode::to_lower(text);
      for (const std::string& term : terms) {
        if (!contains_blocked_term(lowered, unicode::to_lower(term))) continue;
        violations += std::string(violations.empty() ? "" : ",") + R"({"file":")" + name +
                      R"(","rule":"writing.blockedTerms","term":)" + json_text(term) + "}";
      }
    }
    ASSERT_EQ(run(document, site),
              report(kPagesPerCheck, violations.empty(), "null", "[" + violations + "]"))
        << "terms: " << stored.dump() << "\n" << texts;
  }
}

// data-velmora-ignore through the whole check: H1 limit 2, paragraph limit
// 3, terms "synergy" and "world class". Violations are written "h1 N (W)",
// "p N (W)" and the terms, in report order.
TEST(CheckWebsiteCopy, ElementsCarryingTheIgnoreAttributeLeaveTheirRules) {
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"<h1 data-velmora-ignore>one two three</h1><h1>one two three</h1>", "h1 2 (3)"},
      {"<h1 data-velmora-ignore=website.maxParagraphWords>one two three synergy</h1>",
       "h1 1 (4), synergy"},
      {"<p data-velmora-ignore='writing.blockedTerms'>one two synergy x</p>", "p 1 (4)"},
      {"<p data-velmora-ignore=\"website.maxParagraphWords\">one two synergy x</p>", "synergy"},
      // Ordinals of the other elements stay as they are.
      {"<p>a b c d</p><p data-velmora-ignore>a b c d</p><p>a b c d</p>", "p 1 (4), p 3 (4)"},
      {"<div data-velmora-ignore><h1>a b c</h1><p>a b c d synergy</p></div><h1>a b c</h1>"
       "<p>a b c d</p>",
       "h1 2 (3), p 2 (4)"},
      // An element inside one that carries it, through nesting of the same name.
      {"<div data-velmora-ignore><div>x</div><p>synergy a b c</p></div>", ""},
      {"<div data-velmora-ignore><div>x</div></div><p>synergy</p>", "synergy"},
      // Words in a part taken out of the paragraph limit are not counted.
      {"<p>a b <span data-velmora-ignore=website.maxParagraphWords>c d e</span> f</p>", ""},
      {"<p>a b <span data-velmora-ignore=website.maxParagraphWords>c d e</span> f g</p>",
       "p 1 (4)"},
      // No term is formed across what is taken out, and its edges count as
      // word boundaries.
      {"<p>world <span data-velmora-ignore>x</span> class</p>", ""},
      {"<p>world <span>x</span> class world class</p>", "p 1 (5), world class"},
      {"<p>synergy<span data-velmora-ignore>s</span></p>", "synergy"},
      {"<p><b data-velmora-ignore>syn</b>synergy</p>", "synergy"},
      {"<p>syn<b data-velmora-ignore>x</b>ergy</p>", ""},
      // No effect: a void element, an element nothing closes, an unknown id,
      // and the attribute inside script, style, template or a comment.
      {"<img data-velmora-ignore alt=x>synergy", "synergy"},
      {"<div data-velmora-ignore>synergy", "synergy"},
      {"<p data-velmora-ignore=writing.blockedterms>synergy</p>", "synergy"},
      {"<script>'<div data-velmora-ignore>'</script><!-- <div data-velmora-ignore> -->"
       "<template><div data-velmora-ignore></template><div>synergy</div>",
       "synergy"},
  };
  TempFolder temp;
  const SettingsDocument document = with_global(
      R"({"website.maxH1Words":2,"website.maxParagraphWords":3,)"
      R"("writing.blockedTerms":["synergy","world class"]})");
  for (const Case& c : cases) {
    const NativePath page = temp.write("index.html", c.body);
    const ToolOutcome outcome = check_website_copy(document, path_argument(page));
    ASSERT_TRUE(outcome.ok()) << c.body;
    std::string shown;
    for (const JsonValue& violation : outcome.value()["violations"]) {
      if (!shown.empty()) shown += ", ";
      const std::string rule = violation["rule"].get<std::string>();
      if (rule == "writing.blockedTerms") {
        shown += violation["term"].get<std::string>();
        continue;
      }
      shown += (rule == "website.maxH1Words" ? "h1 " : "p ") + violation["element"].dump() +
               " (" + violation["observed"].dump() + ")";
    }
    EXPECT_EQ(shown, c.expected) << c.body;
  }
}

// Located reports point at the occurrence that counts, outside what is
// taken out, and at the elements by their opening tags.
TEST(CheckWebsiteCopyLocated, LocatesPastIgnoredElements) {
  TempFolder temp;
  const NativePath page = temp.write(
      "index.html",
      "<p data-velmora-ignore>synergy world class</p>\n<p>a b c d</p> world\n"
      "<b data-velmora-ignore>x</b> class world class synergy");
  const SettingsDocument document = with_global(
      R"({"website.maxParagraphWords":3,"writing.blockedTerms":["synergy","world class"]})");
  const auto located = check_website_copy_located(document, path_argument(page));
  ASSERT_TRUE(located.ok());
  const auto at = [](const SourceRange& r) {
    return std::to_string(r.start.line) + ":" + std::to_string(r.start.column) + "-" +
           std::to_string(r.end.line) + ":" + std::to_string(r.end.column);
  };
  std::string shown;
  for (const SourceRange& range : located->ranges) shown += at(range) + " ";
  EXPECT_EQ(shown, "2:1-2:4 3:48-3:55 3:36-3:47 ");
}

// Long pages, where a term is located from a place past the start of the
// visible text: each range is the one the whole visible text maps the
// term's first occurrence to. Before the terms: characters whose lower-case
// form is shorter (U+212A) or longer (U+0130), capital sigmas at the edges
// of tags, white space runs; after them, tags with no text.
TEST(CheckWebsiteCopyLocated, LocatesTermsDeepInLongPages) {
  std::string filler;
  for (int i = 0; i < 900; ++i) {
    filler += i % 3 == 0   ? "<i>\xE2\x84\xAA \xCE\xA3</i>\n"
              : i % 3 == 1 ? "<b>\xCE\xA3" "a</b>  \t"
                           : "\xC4\xB0 <br>";
  }
  const std::string pages[] = {
      filler + "synergy" + filler + "world class" + "<div></div><br>",
      "world class " + filler + "synergy <p></p>",
      filler + "<p>" + filler + "synergy &amp; world <!-- x --> class</p>" + filler,
      filler + "synergy",
  };
  const SettingsDocument document =
      with_global(R"({"writing.blockedTerms":["synergy","world class"]})");
  for (const std::string& html : pages) {
    TempFolder temp;
    const NativePath page = temp.write("index.html", html);
    const auto located = check_website_copy_located(document, path_argument(page));
    ASSERT_TRUE(located.ok());
    PageLocator whole(html);
    const std::string lowered = whole.lowered_text();
    std::vector<SourceRange> expected;
    for (const std::string term : {"synergy", "world class"}) {
      const std::optional<std::size_t> at = find_blocked_term(lowered, term);
      if (at) expected.push_back(whole.range_of(whole.page_span(*at, *at + term.size())));
    }
    EXPECT_EQ(located->ranges, expected) << html.size();
  }
}

TEST(CheckWebsiteCopy, ReadsUpToTenMebibytesInAll) {
  TempFolder temp;
  const NativePath site = temp.folder("site");
  constexpr std::size_t kFirst = 6 * 1024 * 1024;
  const std::string head = "<h1>Title</h1>";
  temp.write("site/a.html", head + std::string(kFirst - head.size(), ' '));
  const std::string second = head + std::string(10485760 - kFirst - head.size(), '\n');
  temp.write("site/b.html", second);
  const SettingsDocument document = with_global(R"({"website.maxH1Words":1})");
  EXPECT_EQ(run(document, site), report(2, true, "null", "[]"));
  // One byte more than the budget in all.
  temp.write("site/b.html", second + "x");
  EXPECT_EQ(run(document, site), "failure: HTML scan exceeds 10 MiB");
}

TEST(CheckWebsiteCopy, RejectsPagesThatAreNotUtf8) {
  TempFolder temp;
  const SettingsDocument document = with_global(R"({"website.maxH1Words":1})");
  for (const std::string_view bytes : {"<p>\xff</p>", "<p>\xc0\xaf</p>", "<p>\xed\xa0\x80</p>",
                                       "<p>\xf4\x90\x80\x80</p>", "<p>\xe2\x82</p>"}) {
    EXPECT_EQ(run(document, temp.write("page.html", bytes)), "failure: HTML must be UTF-8")
        << testing::PrintToString(std::string(bytes));
  }
}

// Two nested project folders with their own values, and a site in each.
class ProjectScopes : public testing::Test {
 protected:
  ProjectScopes() {
    temp_.write("outer/site/index.html", "<h1>Long heading here</h1><p>Inner words</p>");
    temp_.write("outer/inner/site/index.html", "<h1>Long heading here</h1><p>Inner words</p>");
    outer_ = key_of(temp_.at("outer"));
    inner_ = key_of(temp_.at("outer/inner"));
    document_ = with_global(R"({"website.maxParagraphWords":1})");
    document_["projects"][outer_] = parse_json(R"({"website.maxH1Words":2})").value();
    document_["projects"][inner_] = parse_json(R"({"writing.blockedTerms":["inner"]})").value();
  }

  TempFolder temp_;
  std::string outer_;
  std::string inner_;
  SettingsDocument document_;
};

constexpr std::string_view kParagraphOver =
    R"({"element":1,"file":"","limit":1,"observed":2,"rule":"website.maxParagraphWords"})";

TEST_F(ProjectScopes, NearestEnclosingProjectApplies) {
  const NativePath inner_page = temp_.at("outer/inner/site/index.html");
  EXPECT_EQ(run(document_, inner_page),
            report(1, false, json_text(inner_),
                   "[" + std::string(kParagraphOver) +
                       R"(,{"file":"","rule":"writing.blockedTerms","term":"inner"}])"));
  EXPECT_EQ(run(document_, temp_.at("outer/site/index.html")),
            report(1, false, json_text(outer_),
                   R"([{"element":1,"file":"","limit":2,"observed":3,"rule":"website.maxH1Words"},)" +
                       std::string(kParagraphOver) + "]"));
  // A projectPath that is not text counts as absent.
  JsonValue arguments = path_argument(inner_page);
  arguments["projectPath"] = 5;
  EXPECT_EQ(run(document_, arguments), run(document_, inner_page));
}

TEST_F(ProjectScopes, ExplicitProjectWinsAndIsShownResolved) {
  JsonValue arguments = path_argument(temp_.at("outer/inner/site/index.html"));
  arguments["projectPath"] = text_of(temp_.as_created("outer/inner/../site/.."));
  EXPECT_EQ(run(document_, arguments),
            report(1, false, json_text(outer_),
                   R"([{"element":1,"file":"","limit":2,"observed":3,"rule":"website.maxH1Words"},)" +
                       std::string(kParagraphOver) + "]"));
  // A project folder without values of its own: the global values apply.
  arguments["projectPath"] = text_of(temp_.at("outer/inner/site"));
  EXPECT_EQ(run(document_, arguments),
            report(1, false, json_text(key_of(temp_.at("outer/inner/site"))),
                   "[" + std::string(kParagraphOver) + "]"));
}

TEST_F(ProjectScopes, NoProjectsObjectMeansNoScope) {
  document_["projects"] = JsonValue::array();
  EXPECT_EQ(run(document_, temp_.at("outer/inner/site/index.html")),
            report(1, false, "null", "[" + std::string(kParagraphOver) + "]"));
}

TEST_F(ProjectScopes, FindProjectForPathStartsAtTheFileOrFolder) {
  struct Case {
    std::string path;
    std::optional<std::string> project;
  };
  const Case cases[] = {
      {"outer/inner/site/index.html", inner_},
      {"outer/inner/site", inner_},
      {"outer/inner", inner_},
      {"outer/site/index.html", outer_},
      {"outer", outer_},
      {"", std::nullopt},
      {"outer/missing", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_project_for_path(document_, temp_.at(c.path)), c.project) << c.path;
  }
  // Keys name folders, not files.
  document_["projects"][key_of(temp_.at("outer/site/index.html"))] = JsonValue::object();
  EXPECT_EQ(find_project_for_path(document_, temp_.at("outer/site/index.html")), outer_);
}

}  // namespace
}  // namespace vs
