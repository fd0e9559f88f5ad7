#include "entry/settings_commands.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace vs {
namespace {

// The argument list of `velmora-settings <words>`; a word that starts with
// "\xff" stands for an argument that is not Unicode text.
std::vector<platform::Argument> command_line(std::initializer_list<std::string_view> words) {
  std::vector<platform::Argument> arguments{{"velmora-settings", true}};
  for (std::string_view word : words) {
    const bool valid = !word.starts_with("\xff");
    arguments.push_back({std::string(valid ? word : word.substr(1)) + (valid ? "" : "\uFFFD"), valid});
  }
  return arguments;
}

// What the command line becomes: for `get` its key and folder, for `set` and
// `unset` the set_setting arguments; or the message it fails with.
std::string outcome(const std::vector<platform::Argument>& arguments) {
  const Result<SettingsCommandLine> line = parse_settings_command_line(arguments);
  if (!line) return "fails: " + line.message();
  if (line->command == "get") {
    return "get key " + line->key.value_or("(none)") + ", project " + line->project.value_or("(none)");
  }
  const Result<JsonValue> set_arguments = set_setting_arguments(*line);
  if (!set_arguments) return "fails: " + set_arguments.message();
  return to_compact_json(*set_arguments);
}

struct Case {
  std::initializer_list<std::string_view> words;
  std::string expected;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view word : c.words) shown += " [" + std::string(word) + "]";
    SCOPED_TRACE("velmora-settings" + shown);
    EXPECT_EQ(outcome(command_line(c.words)), c.expected);
  }
}

const std::string kGetUsage = "fails: Usage: velmora-settings get [<key>] [--project <folder>]";
const std::string kSetUsage = "fails: Usage: velmora-settings set <key> <value>... [--project <folder>]";
const std::string kUnsetUsage = "fails: Usage: velmora-settings unset <key> [--project <folder>]";
const std::string kNoFolder = "fails: --project requires a folder";
const std::string kNotUnicode = "fails: Argument is not valid Unicode text";

TEST(SettingsCommandLineTest, ValuesTakeTheTypeOfTheirKey) {
  expect_cases({
      {{"set", "website.maxH1Words", "8"}, R"({"key":"website.maxH1Words","scope":"global","value":8})"},
      {{"set", "website.maxParagraphWords", "500"},
       R"({"key":"website.maxParagraphWords","scope":"global","value":500})"},
      {{"set", "website.maxH1Words", "0"}, R"({"key":"website.maxH1Words","scope":"global","value":0})"},
      {{"set", "website.maxH1Words", "18446744073709551615"},
       R"({"key":"website.maxH1Words","scope":"global","value":18446744073709551615})"},
      // Not written as a JSON integer: kept as text, which the limit rejects.
      {{"set", "website.maxH1Words", "eight"}, R"({"key":"website.maxH1Words","scope":"global","value":"eight"})"},
      {{"set", "website.maxH1Words", "08"}, R"({"key":"website.maxH1Words","scope":"global","value":"08"})"},
      {{"set", "website.maxH1Words", "+8"}, R"({"key":"website.maxH1Words","scope":"global","value":"+8"})"},
      {{"set", "website.maxH1Words", "-1"}, R"({"key":"website.maxH1Words","scope":"global","value":"-1"})"},
      {{"set", "website.maxH1Words", "8.0"}, R"({"key":"website.maxH1Words","scope":"global","value":"8.0"})"},
      {{"set", "website.maxH1Words", "1e1"}, R"({"key":"website.maxH1Words","scope":"global","value":"1e1"})"},
      {{"set", "website.maxH1Words", " 8"}, R"({"key":"website.maxH1Words","scope":"global","value":" 8"})"},
      {{"set", "website.maxH1Words", ""}, R"({"key":"website.maxH1Words","scope":"global","value":""})"},
      {{"set", "website.maxH1Words", "8", "9"}, R"({"key":"website.maxH1Words","scope":"global","value":"8 9"})"},
      // Every argument one term, kept as typed; none is the empty list.
      {{"set", "writing.blockedTerms", "synergy", "world class", " Leverage "},
       R"({"key":"writing.blockedTerms","scope":"global","value":["synergy","world class"," Leverage "]})"},
      {{"set", "writing.blockedTerms"}, R"({"key":"writing.blockedTerms","scope":"global","value":[]})"},
      {{"set", "writing.blockedTerms", "-ish", "-"},
       R"({"key":"writing.blockedTerms","scope":"global","value":["-ish","-"]})"},
      // Guidance: the arguments joined by one space, their own spaces kept.
      {{"set", "writing.guidance", "Write", "plainly."},
       R"({"key":"writing.guidance","scope":"global","value":"Write plainly."})"},
      {{"set", "writing.guidance", " Short  words ", "win"},
       R"({"key":"writing.guidance","scope":"global","value":" Short  words  win"})"},
      {{"set", "writing.guidance", ""}, R"({"key":"writing.guidance","scope":"global","value":""})"},
      // No value: set_setting says "value is required", for any key.
      {{"set", "writing.guidance"}, R"({"key":"writing.guidance","scope":"global"})"},
      {{"set", "website.maxH1Words"}, R"({"key":"website.maxH1Words","scope":"global"})"},
      {{"set", "custom"}, R"({"key":"custom","scope":"global"})"},
      // Another key: set_setting says "Unknown setting key".
      {{"set", "Writing.guidance", "x", "y"}, R"({"key":"Writing.guidance","scope":"global","value":"x y"})"},
      {{"set", "", "8"}, R"({"key":"","scope":"global","value":"8"})"},
  });
}

TEST(SettingsCommandLineTest, ProjectAndOptions) {
  const std::string h1_site =
      R"({"key":"website.maxH1Words","projectPath":"site","scope":"project","value":8})";
  expect_cases({
      {{"set", "website.maxH1Words", "8", "--project", "site"}, h1_site},
      {{"set", "--project", "site", "website.maxH1Words", "8"}, h1_site},
      {{"set", "website.maxH1Words", "--project", "site", "8"}, h1_site},
      {{"set", "website.maxH1Words", "--", "8", "--project", "site"},
       R"({"key":"website.maxH1Words","scope":"global","value":"8 --project site"})"},
      {{"set", "--project", "--", "website.maxH1Words", "8"},
       R"({"key":"website.maxH1Words","projectPath":"--","scope":"project","value":8})"},
      {{"set", "writing.blockedTerms", "a", "--", "--project", "--", "b"},
       R"({"key":"writing.blockedTerms","scope":"global","value":["a","--project","--","b"]})"},
      {{"set", "--", "--project", "x"}, R"({"key":"--project","scope":"global","value":"x"})"},
      {{"set", "website.maxH1Words", "8", "--project", ""},
       R"({"key":"website.maxH1Words","projectPath":"","scope":"project","value":8})"},
      {{"unset", "writing.guidance"}, R"({"key":"writing.guidance","scope":"global","value":null})"},
      {{"unset", "--project", "site", "writing.blockedTerms"},
       R"({"key":"writing.blockedTerms","projectPath":"site","scope":"project","value":null})"},
      {{"unset", "custom"}, "fails: Unknown setting key"},
      {{"unset", "website.maxh1words"}, "fails: Unknown setting key"},
      {{"get"}, "get key (none), project (none)"},
      {{"get", "--project", "site"}, "get key (none), project site"},
      {{"get", "website.maxH1Words", "--project", "site"}, "get key website.maxH1Words, project site"},
      {{"get", "custom"}, "get key custom, project (none)"},
      {{"get", "--", "--project"}, "get key --project, project (none)"},
  });
}

TEST(SettingsCommandLineTest, UsageErrors) {
  expect_cases({
      {{"set"}, kSetUsage},
      {{"set", "--project", "site"}, kSetUsage},
      {{"set", "--"}, kSetUsage},
      {{"unset"}, kUnsetUsage},
      {{"unset", "writing.guidance", "x"}, kUnsetUsage},
      {{"get", "writing.guidance", "x"}, kGetUsage},
      {{"set", "website.maxH1Words", "--8"}, kSetUsage},
      {{"set", "--verbose", "website.maxH1Words", "8"}, kSetUsage},
      {{"get", "--project=site"}, kGetUsage},
      {{"get", "--Project", "site"}, kGetUsage},
      {{"get", "--help"}, kGetUsage},
      {{"get", "--project", "a", "--project", "b"}, kGetUsage},
      {{"set", "website.maxH1Words", "8", "--project"}, kNoFolder},
      {{"get", "--project"}, kNoFolder},
      {{"unset", "writing.guidance", "--project"}, kNoFolder},
      // The usage is judged first; then each argument in use must be text.
      {{"set", "\xffwebsite.maxH1Words", "8"}, kNotUnicode},
      {{"set", "writing.blockedTerms", "ok", "\xff" "bad"}, kNotUnicode},
      {{"get", "--project", "\xffsite"}, kNotUnicode},
      {{"unset", "\xff" "a", "\xff" "b"}, kUnsetUsage},
      {{"set", "website.maxH1Words", "8", "\xff--project", "site"}, kNotUnicode},
  });
}

}  // namespace
}  // namespace vs
