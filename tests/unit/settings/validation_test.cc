#include "settings/validation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/settings/json_text.h"

namespace vs {
namespace {

using test_support::json;

std::string repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// An array of `count` distinct short terms ("t0", "t1", ...).
JsonValue distinct_terms(std::size_t count) {
  JsonValue terms = JsonValue::array();
  for (std::size_t i = 0; i < count; ++i) terms.push_back("t" + std::to_string(i));
  return terms;
}

struct Case {
  std::string key;
  JsonValue value;
  std::string message;  // "" when the value passes
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown = to_compact_json(c.value);
    if (shown.size() > 120) shown = shown.substr(0, 120) + "...";
    SCOPED_TRACE(testing::Message() << c.key << " = " << shown);
    Status status = validate_setting(c.key, c.value);
    EXPECT_EQ(status.ok() ? std::string() : status.message(), c.message);
  }
}

TEST(ValidateSettingTest, Guidance) {
  const std::string key = "writing.guidance";
  const std::string range = "Guidance must be 1\u20131000 characters";
  expect_cases({
      {key, json("5"), "Guidance must be text"},
      {key, json("true"), "Guidance must be text"},
      {key, json(R"(["Be brief."])"), "Guidance must be text"},
      {key, json(R"({"text":"Be brief."})"), "Guidance must be text"},
      {key, "a", ""},
      {key, "  Be brief.\n", ""},
      {key, "", range},
      {key, " \t\n\r\u00A0\u3000\u2028", range},
      {key, "\u200B", ""},  // zero width space is not White_Space
      {key, repeat("\u00E9", 1000), ""},
      {key, repeat("\u00E9", 1001), range},
      {key, repeat("\U0001F600", 1000), ""},
      {key, repeat("e\u0301", 500), ""},
      {key, repeat("e\u0301", 500) + "e", range},
      {key, " " + repeat("a", 999), ""},
      {key, "  " + repeat("a", 999), range},
  });
}

TEST(ValidateSettingTest, BlockedTerms) {
  const std::string key = "writing.blockedTerms";
  const std::string length = "Each blocked term must be 1\u201380 characters";
  const std::string duplicate = "Duplicate blocked term";
  const std::string not_text = "Every blocked term must be text";
  JsonValue too_many_of_anything = json("[]");
  for (int i = 0; i < 101; ++i) too_many_of_anything.push_back(i % 2 == 0 ? JsonValue(i) : JsonValue());
  expect_cases({
      {key, "synergy", "Blocked terms must be an array"},
      {key, json(R"({"0":"synergy"})"), "Blocked terms must be an array"},
      {key, json("[]"), ""},
      {key, distinct_terms(100), ""},
      {key, distinct_terms(101), "At most 100 blocked terms"},
      {key, too_many_of_anything, "At most 100 blocked terms"},
      {key, json("[5]"), not_text},
      {key, json(R"(["ok",null])"), not_text},
      {key, json(R"(["ok",["nested"]])"), not_text},
      {key, json(R"([""])"), length},
      {key, json(R"([" \t\u00a0"])"), length},
      {key, JsonValue::array({repeat("a", 80)}), ""},
      {key, JsonValue::array({"  " + repeat("a", 80) + "\t\u3000"}), ""},
      {key, JsonValue::array({repeat("a", 81)}), length},
      {key, JsonValue::array({repeat("\u00FC", 80)}), ""},
      {key, JsonValue::array({repeat("\u00FC", 81)}), length},
      {key, json(R"(["Synergy"," synergy "])"), duplicate},
      {key, json(R"([" Leverage ","synergy"])"), ""},
      // The first element that fails any check decides the message.
      {key, json(R"(["a","A ",5])"), duplicate},
      {key, json(R"(["a",5,"a"])"), not_text},
      {key, json(R"(["a","","a"])"), length},
      {key, json(R"(["a b","a  b"])"), ""},
      {key, json(R"(["resume","r\u00e9sum\u00e9"])"), ""},
      // A lower-case mapping, not case folding: sharp s is not "ss".
      {key, json(R"(["stra\u00dfe","STRASSE"])"), ""},
      // Full mapping: capital I with dot above lowers to "i" + combining dot.
      {key, json(R"(["\u0130","i\u0307"])"), duplicate},
      // Final sigma at the end of a word.
      {key, json(R"(["\u039f\u0394\u039f\u03a3","\u03bf\u03b4\u03bf\u03c2"])"), duplicate},
      {key, json(R"(["\u039f\u0394\u039f\u03a3","\u03bf\u03b4\u03bf\u03c3"])"), ""},
  });
}

TEST(ValidateSettingTest, WordLimits) {
  const std::string h1 = "website.maxH1Words";
  const std::string h1_integer = "H1 limit must be an integer";
  const std::string h1_range = "H1 limit must be 1\u201380";
  const std::string paragraph = "website.maxParagraphWords";
  const std::string paragraph_integer = "Paragraph limit must be an integer";
  const std::string paragraph_range = "Paragraph limit must be 1\u2013500";
  expect_cases({
      {h1, json("1"), ""},
      {h1, json("12"), ""},
      {h1, json("80"), ""},
      {h1, json("0"), h1_range},
      {h1, json("81"), h1_range},
      {h1, json("18446744073709551615"), h1_range},
      {h1, json("18446744073709551616"), h1_integer},
      {h1, json("-1"), h1_integer},
      {h1, json("12.0"), h1_integer},
      {h1, json("12.5"), h1_integer},
      {h1, json("1e1"), h1_integer},
      {h1, json(R"("12")"), h1_integer},
      {h1, json("true"), h1_integer},
      {h1, json("[12]"), h1_integer},
      {paragraph, json("1"), ""},
      {paragraph, json("500"), ""},
      {paragraph, json("0"), paragraph_range},
      {paragraph, json("501"), paragraph_range},
      {paragraph, json("-5"), paragraph_integer},
      {paragraph, json("80.0"), paragraph_integer},
      {paragraph, json(R"("80")"), paragraph_integer},
  });
}

TEST(ValidateSettingTest, KeysAreExact) {
  const std::string unknown = "Unknown setting key";
  expect_cases({
      {"Writing.guidance", "Be brief.", unknown},
      {"writing.guidance ", "Be brief.", unknown},
      {"website.maxh1words", json("12"), unknown},
      {"writing", "Be brief.", unknown},
      {"", json("12"), unknown},
      {"custom.key", json("[]"), unknown},
  });
}

// The command line shapes a value by its key's type before validation.
TEST(SettingTypeTest, FourKeysEachWithItsType) {
  struct TypeCase {
    std::string key;
    std::string expected;
  };
  const std::vector<TypeCase> cases{
      {"writing.guidance", "text"},
      {"writing.blockedTerms", "text list"},
      {"website.maxH1Words", "whole number"},
      {"website.maxParagraphWords", "whole number"},
      {"Writing.guidance", "Unknown setting key"},
      {"website.maxParagraphWords ", "Unknown setting key"},
      {"", "Unknown setting key"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.key);
    const Result<SettingType> type = setting_type(c.key);
    std::string shown = type ? "" : type.message();
    if (type && *type == SettingType::kText) shown = "text";
    if (type && *type == SettingType::kTextList) shown = "text list";
    if (type && *type == SettingType::kWholeNumber) shown = "whole number";
    EXPECT_EQ(shown, c.expected);
  }
}

}  // namespace
}  // namespace vs
