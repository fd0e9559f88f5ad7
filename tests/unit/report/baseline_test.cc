/*
 * Follows a baseline of known violations through its whole life: entries become sorted JSON text,
 * the text is parsed back or refused with a message naming the file, and the entries are paired
 * with the violations of a new check. The resulting match then filters a report down to what is
 * new. An entry is identified by file and rule plus either a term or a fingerprint, and duplicates
 * count separately throughout. The last two tests take the same text through real files in a
 * temporary folder.
 */
#include "report/baseline.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/copycheck/temp_folder.h"

namespace vs {
namespace {

using test_support::TempFolder;

// The rule decides which member an entry carries: kTerms goes with a term, kH1 with a fingerprint.
// A term under kH1 is refused by parse_baseline.
const std::string kH1 = "website.maxH1Words";
const std::string kTerms = "writing.blockedTerms";

// Leaves the fingerprint empty, which makes baseline_text omit that member instead of writing an
// empty string.
BaselineEntry term(std::string file, std::string text) {
  return BaselineEntry{std::move(file), kTerms, std::move(text), ""};
}

// The counterpart for word limits: the term stays empty and the fingerprint tells violations of
// one rule in one file apart.
BaselineEntry limit(std::string file, std::string fingerprint) {
  return BaselineEntry{std::move(file), kH1, "", std::move(fingerprint)};
}

// Turns success and failure into one comparable string. An empty but valid baseline gives "",
// which the "failure: " prefix keeps apart from a refusal; otherwise each entry is one line of
// four fields, with absent members showing as nothing between the bars.
std::string entries_text(const Result<std::vector<BaselineEntry>>& parsed) {
  if (!parsed.ok()) return "failure: " + parsed.message();
  std::string out;
  for (const BaselineEntry& e : parsed.value()) {
    out += e.file + "|" + e.rule + "|" + e.term + "|" + e.fingerprint + "\n";
  }
  return out;
}

// The input is deliberately out of order and holds one entry twice. Output is ordered by file,
// then rule, so the empty file name comes first and website.maxH1Words precedes
// writing.blockedTerms within blog/a.html; the repeated entry stays repeated, since each copy
// covers one violation.
TEST(Baseline, TextIsSortedPrettyJsonThatReadsBack) {
  const std::vector<BaselineEntry> entries = {
      term("index.html", "synergy"), limit("blog/a.html", "00000000000000ff"),
      term("blog/a.html", "leverage"), limit("blog/a.html", "00000000000000ff"),
      term("", "\"quoted\"")};
  const std::string text = baseline_text(entries);
  EXPECT_EQ(text,
            "{\n"
            "  \"entries\": [\n"
            "    {\n      \"file\": \"\",\n      \"rule\": \"writing.blockedTerms\",\n"
            "      \"term\": \"\\\"quoted\\\"\"\n    },\n"
            "    {\n      \"file\": \"blog/a.html\",\n      \"fingerprint\": \"00000000000000ff\",\n"
            "      \"rule\": \"website.maxH1Words\"\n    },\n"
            "    {\n      \"file\": \"blog/a.html\",\n      \"fingerprint\": \"00000000000000ff\",\n"
            "      \"rule\": \"website.maxH1Words\"\n    },\n"
            "    {\n      \"file\": \"blog/a.html\",\n      \"rule\": \"writing.blockedTerms\",\n"
            "      \"term\": \"leverage\"\n    },\n"
            "    {\n      \"file\": \"index.html\",\n      \"rule\": \"writing.blockedTerms\",\n"
            "      \"term\": \"synergy\"\n    }\n"
            "  ],\n"
            "  \"version\": 1\n"
            "}\n");
  // Reading back gives the written order, with the quotes around the term unescaped again.
  EXPECT_EQ(entries_text(parse_baseline(text, "b.json")),
            "|writing.blockedTerms|\"quoted\"|\n"
            "blog/a.html|website.maxH1Words||00000000000000ff\n"
            "blog/a.html|website.maxH1Words||00000000000000ff\n"
            "blog/a.html|writing.blockedTerms|leverage|\n"
            "index.html|writing.blockedTerms|synergy|\n");
  // Without entries both members are still written, because parse_baseline refuses a file that
  // lacks either one.
  EXPECT_EQ(baseline_text({}), "{\n  \"entries\": [],\n  \"version\": 1\n}\n");
}

TEST(Baseline, MalformedFilesAreRefusedByName) {
  // Expected once the version has been accepted but entries is absent, is not an array, or has an
  // unknown member beside it. A missing version is reported first, with the shorter message.
  const std::string kShape =
      "Baseline b.json is not a check baseline: it needs the members \"entries\" (an array) and "
      "\"version\" only";
  // Entries are numbered from 1 in messages: with a good first entry and a bad second one the
  // failure names entry 2.
  const auto entry = [](int n) {
    return "Baseline b.json is not a check baseline: entry " + std::to_string(n) +
           " must hold \"file\", \"rule\" and either \"term\" (blocked terms) or a 16-digit "
           "\"fingerprint\" (word limits)";
  };
  const std::string kTermEntry = R"({"file":"a.html","rule":"writing.blockedTerms","term":"x"})";
  struct Case {
    std::string text;
    std::string message;
  };
  // The version is compared strictly, so 1.0 is refused although it equals 1, and the message
  // repeats it as written. A fingerprint must be exactly 16 lowercase hex digits: both "0000" and
  // one ending in "FF" fail. The column of an unexpected end is one past the text, so the 13
  // characters of the second case give column 14.
  const Case cases[] = {
      {"", "Baseline b.json is not JSON: unexpected end of input at line 1 column 1"},
      {"{\"version\":1,", "Baseline b.json is not JSON: unexpected end of input at line 1 column 14"},
      {"[]", "Baseline b.json is not a check baseline: it needs the members \"entries\" and \"version\""},
      {R"({"entries":[]})",
       "Baseline b.json is not a check baseline: it needs the members \"entries\" and \"version\""},
      {R"({"entries":[],"version":2})", "Baseline b.json has version 2; this program reads version 1"},
      {R"({"entries":[],"version":1.0})", "Baseline b.json has version 1.0; this program reads version 1"},
      {R"({"entries":[],"version":-1})", "Baseline b.json has version -1; this program reads version 1"},
      {R"({"entries":[],"version":"1"})",
       "Baseline b.json is not a check baseline: \"version\" is not a number"},
      {R"({"version":1})", kShape},
      {R"({"entries":{},"version":1})", kShape},
      {R"({"entries":[],"extra":0,"version":1})", kShape},
      {R"({"entries":[1],"version":1})", entry(1)},
      {R"({"entries":[)" + kTermEntry + R"(,{"file":"a.html","rule":"writing.blockedTerms"}],"version":1})",
       entry(2)},
      {R"({"entries":[{"file":"a.html","rule":"writing.blockedTerms","term":7}],"version":1})", entry(1)},
      {R"({"entries":[{"file":"a.html","rule":"writing.blockedTerms","term":"x","fingerprint":"0000000000000000"}],"version":1})",
       entry(1)},
      {R"({"entries":[{"file":"a.html","rule":"website.maxH1Words","term":"x"}],"version":1})", entry(1)},
      {R"({"entries":[{"file":"a.html","rule":"website.maxH1Words","fingerprint":"00000000000000FF"}],"version":1})",
       entry(1)},
      {R"({"entries":[{"file":"a.html","rule":"website.maxH1Words","fingerprint":"0000"}],"version":1})",
       entry(1)},
      {R"({"entries":[{"file":"a.html","rule":"website.other","fingerprint":"0000000000000000"}],"version":1})",
       entry(1)},
      {R"({"entries":[{"rule":"writing.blockedTerms","term":"x","path":"a.html"}],"version":1})", entry(1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entries_text(parse_baseline(c.text, "b.json")), "failure: " + c.message)
        << "text: " << c.text;
  }
  // A paragraph's fingerprint and the other rule are accepted.
  EXPECT_EQ(entries_text(parse_baseline(
                R"({"entries":[{"file":"a.html","rule":"website.maxParagraphWords","fingerprint":"0123456789abcdef"}],"version":1})",
                "b.json")),
            "a.html|website.maxParagraphWords||0123456789abcdef\n");
}

// Matching is by count, not by mere presence: one baseline entry excuses one violation, and a
// further copy of the same violation is new.
TEST(Baseline, EachEntryKnowsOneViolation) {
  const BaselineEntry a = term("a.html", "x");
  const BaselineEntry b = limit("a.html", "0000000000000001");
  const BaselineEntry c = limit("c.html", "0000000000000002");
  const BaselineEntry d = term("d.html", "y");
  // The baseline holds a twice, b once and c once. Going through the violations in order, a, b and
  // a use those up; the third a, the unlisted d and the second b remain unknown, and c is left
  // over as unmatched.
  const BaselineMatch match = match_baseline({c, a, b, a}, {a, b, a, a, d, b});
  EXPECT_EQ(match.known, (std::vector<bool>{true, true, true, false, false, false}));
  EXPECT_EQ(match.known_count, 3u);
  EXPECT_EQ(match.unmatched, std::vector<BaselineEntry>{c});
  const BaselineMatch empty = match_baseline({}, {a});
  EXPECT_EQ(empty.known, std::vector<bool>{false});
  // Leftover entries come back sorted, not in baseline order: b precedes a because both name
  // a.html and the rule website.maxH1Words sorts before writing.blockedTerms.
  EXPECT_EQ(match_baseline({b, a, b}, {}).unmatched, (std::vector<BaselineEntry>{b, b, a}));
}

// The flags in known run parallel to the report's violations, so {true, false} drops "first" and
// keeps "second". The match is built by hand here, which tests the filtering apart from the
// pairing.
TEST(Baseline, ReportKeepsOnlyNewViolations) {
  JsonValue report = JsonValue::object();
  report["configured"] = true;
  report["passed"] = false;
  report["violations"] = JsonValue::array({JsonValue("first"), JsonValue("second")});
  BaselineMatch match;
  match.known = {true, false};
  match.known_count = 1;
  match.unmatched = {term("gone.html", "x")};
  EXPECT_EQ(to_compact_json(report_with_baseline(report, match)),
            R"({"baseline":{"known":1,"unmatched":[{"file":"gone.html","rule":"writing.blockedTerms","term":"x"}]},)"
            R"("configured":true,"passed":false,"violations":["second"]})");
  // With every violation known, passed turns from false to true even though the original report
  // failed. The same report value is used again, so the first call must have left it unchanged.
  match.known = {true, true};
  match.known_count = 2;
  match.unmatched.clear();
  EXPECT_EQ(to_compact_json(report_with_baseline(report, match)),
            R"({"baseline":{"known":2,"unmatched":[]},"configured":true,"passed":true,"violations":[]})");
}

TEST(Baseline, ReadsWithinTenMebibytes) {
  TempFolder temp;
  const std::string body = R"({"entries":[],"version":1})";
  // Trailing spaces are legal JSON whitespace, so the file reaches exactly kBaselineLimit bytes
  // and still parses; one more space can then fail on size alone.
  const std::string at_limit = body + std::string(kBaselineLimit - body.size(), ' ');
  EXPECT_EQ(entries_text(read_baseline(temp.write("limit.json", at_limit), "limit.json")), "");
  EXPECT_EQ(entries_text(read_baseline(temp.write("over.json", at_limit + " "), "over.json")),
            "failure: Baseline over.json could not be read: the file holds more than 10 MiB");
  // Only the two ends of the message are checked, because the system's own wording stands between
  // them. Code 2 means file not found on both POSIX and Windows.
  const std::string missing = entries_text(read_baseline(temp.at("missing.json"), "missing.json"));
  EXPECT_TRUE(missing.starts_with("failure: Baseline missing.json could not be read: ")) << missing;
  EXPECT_TRUE(missing.ends_with(" (os error 2)")) << missing;
  // Opening a folder as a file fails differently from system to system, so no error code is
  // expected here.
  const std::string folder = entries_text(read_baseline(temp.folder("dir.json"), "dir.json"));
  EXPECT_TRUE(folder.starts_with("failure: Baseline dir.json could not be read: ")) << folder;
}

TEST(Baseline, WritesOnlyIntoAnExistingFolder) {
  TempFolder temp;
  // The old content must be replaced as a whole; an append or a partial overwrite would fail the
  // comparison below.
  const platform::NativePath path = temp.write("base.json", "old");
  ASSERT_TRUE(write_baseline(path, "base.json", {term("a.html", "x")}).ok());
  const auto written = platform::read_file(path, 1 << 20);
  // Stops the test on a failed read, before value() is used on a result that has none.
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), baseline_text({term("a.html", "x")}));

  // A missing parent folder is code 2 on POSIX, while Windows may report 3, path not found; either
  // is accepted.
  const Status refused = write_baseline(temp.at("missing/base.json"), "missing/base.json", {});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.message().starts_with("Baseline missing/base.json not written: "))
      << refused.message();
  EXPECT_TRUE(refused.message().ends_with(" (os error 2)") ||
              refused.message().ends_with(" (os error 3)"))
      << refused.message();
  // The refused write must leave nothing behind, not even the folder it would have needed.
  EXPECT_FALSE(platform::file_type(temp.at("missing")).ok());
}

}  // namespace
}  // namespace vs
