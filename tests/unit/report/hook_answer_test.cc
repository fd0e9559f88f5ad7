#include "report/hook_answer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json.h"
#include "common/unicode.h"

namespace vs {
namespace {

using unicode::character_count;

const std::string kHeading1 =
    "The file page.html was written and saved, but it breaks the user's copy preferences; "
    "revise it to follow them.";

// The located report of a check of one page: blocked terms at the given
// lines (column 1 each), listed in the given order.
LocatedReport page_report(const std::vector<std::pair<std::string, std::uint64_t>>& terms) {
  LocatedReport located;
  located.report = JsonValue::object();
  located.report["configured"] = true;
  located.report["filesChecked"] = 1;
  located.report["passed"] = terms.empty();
  located.report["violations"] = JsonValue::array();
  for (const auto& [term, line] : terms) {
    JsonValue violation = JsonValue::object();
    violation["file"] = "";
    violation["rule"] = "writing.blockedTerms";
    violation["term"] = term;
    located.report["violations"].push_back(violation);
    located.ranges.push_back(SourceRange{{line, 1}, {line, 1}, {line, 2}});
    located.fingerprints.emplace_back();
  }
  return located;
}

std::string reason_of(const std::string& answer) {
  const Result<JsonValue> parsed = parse_json(answer);
  if (!parsed.ok()) return "not JSON: " + answer;
  const std::string* reason = string_member(*parsed, "reason");
  return reason ? *reason : "no reason: " + answer;
}

TEST(HookAnswerTest, OnePageIsNamedAndItsLinesAreTheTextForm) {
  const LocatedReport located = page_report({{"world-class", 3}, {"synergy", 1}});
  const std::string answer = hook_answer({HookPage{"page.html", &located}});
  // Lines come by position, as the text form lists them; the term keeps its
  // JSON quoting, and the answer line its escaping.
  EXPECT_EQ(answer,
            "{\"decision\":\"block\",\"reason\":\"" + kHeading1 +
                "\\npage.html:1:1: writing.blockedTerms: blocked term \\\"synergy\\\""
                "\\npage.html:3:1: writing.blockedTerms: blocked term \\\"world-class\\\"\"}\n");
}

TEST(HookAnswerTest, NoViolationNoAnswer) {
  const LocatedReport clean = page_report({});
  EXPECT_EQ(hook_answer({HookPage{"page.html", &clean}}), "");
  EXPECT_EQ(hook_answer({}), "");
}

TEST(HookAnswerTest, SeveralPagesNameOnlyThoseWithViolations) {
  const LocatedReport a = page_report({{"x", 1}});
  const LocatedReport clean = page_report({});
  const LocatedReport b = page_report({{"y", 2}});
  const std::string reason = reason_of(hook_answer(
      {HookPage{"site/a.html", &a}, HookPage{"clean.html", &clean}, HookPage{"/abs/b.html", &b}}));
  EXPECT_EQ(reason,
            "The files site/a.html and /abs/b.html were written and saved, but they break the "
            "user's copy preferences; revise them to follow them.\n"
            "site/a.html:1:1: writing.blockedTerms: blocked term \"x\"\n"
            "/abs/b.html:2:1: writing.blockedTerms: blocked term \"y\"");
}

TEST(HookAnswerTest, TermsWithQuotesAndControlsStayOneJsonLine) {
  const LocatedReport located = page_report({{"a\"b\\c\nd\x01", 1}});
  const std::string answer = hook_answer({HookPage{"p\"q.html", &located}});
  EXPECT_EQ(answer.find('\n'), answer.size() - 1) << answer;
  const std::string reason = reason_of(answer);
  EXPECT_EQ(reason.substr(reason.find('\n') + 1),
            "p\"q.html:1:1: writing.blockedTerms: blocked term \"a\\\"b\\\\c\\nd\\u0001\"")
      << answer;
}

// Cutting: whole lines only, the count of what was left out, never past the
// limit, characters counted as scalar values.
TEST(HookAnswerTest, LongListsAreCutAtWholeLines) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) lines.push_back(std::string(40, 'a' + i % 26));
  const std::string heading(100, 'H');
  const std::string text = hook_reason(heading, "short", lines, 2000);
  // 100 + 45 lines of 41 + the closing line and its line feed (27) = 1972;
  // a 46th line would pass 2000.
  std::string expected = heading;
  for (int i = 0; i < 45; ++i) expected += "\n" + lines[i];
  expected += "\n... and 55 more violations";
  EXPECT_EQ(text, expected);
  EXPECT_LE(character_count(text), 2000u);

  // Exactly at the limit: nothing cut.
  const std::vector<std::string> fits = {std::string(1899 - 100, 'x')};
  EXPECT_EQ(hook_reason(heading, "short", fits, 1900), heading + "\n" + fits[0]);
  // One character more: the line goes, and one left out reads singular.
  const std::vector<std::string> over = {std::string(1900 - 100, 'x')};
  EXPECT_EQ(hook_reason(heading, "short", over, 1900), heading + "\n... and 1 more violation");

  // Multi-byte characters count once each: 28 e-acute are 28 characters.
  std::string wide;
  for (int i = 0; i < 28; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(hook_reason("h", "s", {wide}, 30), "h\n" + wide);
  EXPECT_EQ(hook_reason("h", "s", {wide}, 29), "h\n... and 1 more violation");
}

TEST(HookAnswerTest, AHeadingTooLongForTheLimitGivesWayToTheShortOne) {
  const std::vector<std::string> lines = {"a", "b"};
  EXPECT_EQ(hook_reason(std::string(50, 'H'), "S", lines, 30), "S\na\nb");
  EXPECT_EQ(hook_reason(std::string(50, 'H'), "S", {std::string(40, 'x'), "b"}, 30),
            "S\n... and 2 more violations");
}

TEST(HookAnswerTest, TheWholeAnswerOfAManyViolationPageStaysWithinTheLimit) {
  std::vector<std::pair<std::string, std::uint64_t>> terms;
  for (std::uint64_t i = 1; i <= 300; ++i) terms.push_back({"term" + std::to_string(i), i});
  const LocatedReport located = page_report(terms);
  const std::string reason = reason_of(hook_answer({HookPage{"page.html", &located}}));
  EXPECT_LE(character_count(reason), kHookReasonLimit);
  EXPECT_EQ(reason.rfind(kHeading1 + "\npage.html:1:1: ", 0), 0u) << reason;
  const std::size_t last = reason.rfind('\n');
  EXPECT_EQ(reason.substr(last + 1, 8), "... and ") << reason;
  // Every line kept is whole.
  EXPECT_EQ(reason[last - 1], '"') << reason;
}

}  // namespace
}  // namespace vs
