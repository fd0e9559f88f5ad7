#include <string>

#include <gtest/gtest.h>

#include "hosts/host_table.h"
#include "hosts/json_edit.h"

namespace vs::hosts {
namespace {

// A small stand-in for our element: any object with "ours".
const JsonValue kOurs = JsonValue::object({{"ours", 1}});
const JsonValue kMoved = JsonValue::object({{"ours", 2}});
bool is_ours(const JsonValue& element) { return element.is_object() && element.contains("ours"); }
const HookChange kInstall{"PostToolUse", is_ours, &kOurs};
const HookChange kUninstall{"PostToolUse", is_ours, nullptr};

struct HookCase {
  const char* name;
  bool comments;
  std::string before;
  std::string after;
};

Result<Edited> edit(const std::string& text, bool comments, const HookChange& change) {
  return edit_json_hooks(text, JsonSyntax{comments, false}, change);
}

// Our element goes after the others in the manner of its siblings; every
// other byte stays, and uninstall then gives back the original bytes where
// the members already existed.
TEST(HookEditTest, InstallAddsOurElementAndUninstallGivesTheFileBack) {
  const HookCase cases[] = {
      {"another tool's hook in the same event", false,
       "{\n  \"hooks\": {\n    \"PostToolUse\": [\n      {\"matcher\": \"Bash\", \"hooks\": []}\n    ]\n  }\n}\n",
       "{\n  \"hooks\": {\n    \"PostToolUse\": [\n      {\"matcher\": \"Bash\", \"hooks\": []},\n"
       "      {\n        \"ours\": 1\n      }\n    ]\n  }\n}\n"},
      {"one line", false, "{\"hooks\":{\"PostToolUse\":[{\"a\":1},{\"b\":2}]},\"x\":0}",
       "{\"hooks\":{\"PostToolUse\":[{\"a\":1},{\"b\":2},{\"ours\":1}]},\"x\":0}"},
      {"CR LF, tabs, comments around the user's hook", true,
       "{\r\n\t// mine\r\n\t\"hooks\": {\r\n\t\t\"PostToolUse\": [\r\n\t\t\t{\"a\": 1} // keep\r\n\t\t]\r\n\t}\r\n}",
       "{\r\n\t// mine\r\n\t\"hooks\": {\r\n\t\t\"PostToolUse\": [\r\n\t\t\t{\"a\": 1}, // keep\r\n"
       "\t\t\t{\r\n\t\t\t\t\"ours\": 1\r\n\t\t\t}\r\n\t\t]\r\n\t}\r\n}"},
      {"other events stay", false,
       "{\n  \"hooks\": {\n    \"PreToolUse\": [{\"a\": 1}],\n    \"PostToolUse\": [{\"ours\": 0, \"old\": true}]\n  }\n}\n",
       "{\n  \"hooks\": {\n    \"PreToolUse\": [{\"a\": 1}],\n    \"PostToolUse\": [{\"ours\":1}]\n  }\n}\n"},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Edited> installed = edit(c.before, c.comments, kInstall);
    ASSERT_TRUE(installed.ok()) << installed.message();
    EXPECT_EQ(installed->text, c.after);
    Result<Edited> again = edit(installed->text, c.comments, kInstall);
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(again->change, Change::kUnchanged);
    EXPECT_EQ(again->text, installed->text);
    Result<Edited> removed = edit(installed->text, c.comments, kUninstall);
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(removed->change, Change::kRemoved);
    if (installed->change == Change::kAdded) {
      EXPECT_EQ(removed->text, c.before);
    }
  }
}

// Members install added stay, emptied; a missing file becomes a document of
// its own, starting from the fresh members when given.
TEST(HookEditTest, AddsTheMembersItNeedsAndLeavesThemEmpty) {
  const HookCase cases[] = {
      {"no hooks member", false, "{\n  \"model\": \"x\"\n}\n",
       "{\n  \"model\": \"x\",\n  \"hooks\": {\n    \"PostToolUse\": [\n      {\n        \"ours\": 1\n      }\n"
       "    ]\n  }\n}\n"},
      {"no event", false, "{\"hooks\": {\"Stop\": []}}",
       "{\"hooks\": {\"Stop\": [],\"PostToolUse\": [{\"ours\":1}]}}"},
      {"empty event", false, "{\"hooks\": {\"PostToolUse\": []}}",
       "{\"hooks\": {\"PostToolUse\": [\n  {\n    \"ours\": 1\n  }\n]}}"},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Edited> installed = edit(c.before, c.comments, kInstall);
    ASSERT_TRUE(installed.ok()) << installed.message();
    EXPECT_EQ(installed->text, c.after);
    EXPECT_EQ(installed->change, Change::kAdded);
    Result<Edited> removed = edit(installed->text, c.comments, kUninstall);
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(removed->change, Change::kRemoved);
    Result<JsonValue> left = parse_json(removed->text);
    ASSERT_TRUE(left.ok());
    EXPECT_EQ((*left)["hooks"]["PostToolUse"], JsonValue::array());
  }
  const JsonValue fresh = JsonValue::object({{"version", 1}});
  Result<Edited> created = edit_json_hooks("", {}, HookChange{"postToolUse", is_ours, &kOurs, &fresh});
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created->text,
            "{\n  \"hooks\": {\n    \"postToolUse\": [\n      {\n        \"ours\": 1\n      }\n    ]\n  },\n"
            "  \"version\": 1\n}\n");
  Result<Edited> nothing = edit_json_hooks("", {}, kUninstall);
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(nothing->change, Change::kNotRegistered);
  EXPECT_EQ(nothing->text, "");
}

TEST(HookEditTest, MovedExecutableIsUpdatedInPlace) {
  const std::string before = "{\"hooks\": {\"PostToolUse\": [{\"a\": 1}, {\"ours\": 1}, {\"b\": 2}]}}";
  Result<Edited> moved = edit(before, false, HookChange{"PostToolUse", is_ours, &kMoved});
  ASSERT_TRUE(moved.ok()) << moved.message();
  EXPECT_EQ(moved->change, Change::kUpdated);
  EXPECT_EQ(moved->text, "{\"hooks\": {\"PostToolUse\": [{\"a\": 1}, {\"ours\":2}, {\"b\": 2}]}}");
  Result<Edited> removed = edit(before, false, kUninstall);
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed->text, "{\"hooks\": {\"PostToolUse\": [{\"a\": 1}, {\"b\": 2}]}}");
  Result<Edited> absent = edit("{\"hooks\": {\"PostToolUse\": [{\"a\": 1}]}}", false, kUninstall);
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(absent->change, Change::kNotRegistered);
}

TEST(HookEditTest, RefusesWhatItCannotEditSafely) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\n  \"hooks\": {\n    \"PostToolUse\": [1,]\n  }\n}", "3:23: "},
      {"{\"hooks\": []}", "\"hooks\" is not an object"},
      {"{\"hooks\": {\"PostToolUse\": {}}}", "\"PostToolUse\" is not an array"},
      {"{\"hooks\": {\"PostToolUse\": [{\"ours\": 1}, {\"ours\": 1}]}}", "our hook appears twice in \"PostToolUse\""},
      {"{\"hooks\": {}, \"hooks\": {}}", "\"hooks\" appears twice"},
      {"[]", "the top level is not an object"},
  };
  for (const auto& [text, message] : cases) {
    Result<Edited> edited = edit(text, false, kInstall);
    ASSERT_FALSE(edited.ok()) << text;
    EXPECT_TRUE(edited.message().starts_with(message)) << text << " -> " << edited.message();
  }
}

// The entries exactly as each host reads them.
TEST(HookEntryTest, EachHostsForm) {
  const auto entry = [](std::string_view host, bool windows) {
    return to_compact_json(hook_entry_for(*find_host(host)->hook, windows, "/opt/velmora-settings", std::nullopt));
  };
  EXPECT_EQ(entry("claude-code", true),
            R"({"hooks":[{"command":"'/opt/velmora-settings' hook","timeout":30,"type":"command"}],"matcher":"Write|Edit|MultiEdit"})");
  EXPECT_EQ(entry("gemini", false),
            R"({"hooks":[{"command":"'/opt/velmora-settings' hook","name":"velmora-settings","timeout":30000,"type":"command"}],"matcher":"write_file|replace"})");
  EXPECT_EQ(entry("gemini", true),
            R"({"hooks":[{"command":"& '/opt/velmora-settings' hook","name":"velmora-settings","timeout":30000,"type":"command"}],"matcher":"write_file|replace"})");
  EXPECT_EQ(entry("codex", false),
            R"({"hooks":[{"command":"'/opt/velmora-settings' hook","timeout":30,"type":"command"}],"matcher":"apply_patch"})");
  EXPECT_EQ(entry("copilot", false),
            R"({"bash":"'/opt/velmora-settings' hook","powershell":"& '/opt/velmora-settings' hook","timeoutSec":30,"type":"command"})");
  for (std::string_view host : {"claude-desktop", "vscode", "cursor", "windsurf", "zed"}) {
    EXPECT_EQ(find_host(host)->hook, nullptr) << host;
  }
}

// The Windows forms as exact strings; the POSIX forms run through a real
// shell in the e2e tests.
TEST(HookCommandTest, QuotesForEachShell) {
  const std::string path = "C:\\Users\\O'Brien Ünal\\velmora-settings.exe";
  EXPECT_EQ(hook_command_line(Shell::kPowerShell, path, std::nullopt),
            "& 'C:\\Users\\O''Brien Ünal\\velmora-settings.exe' hook");
  EXPECT_EQ(hook_command_line(Shell::kPosix, path, std::nullopt),
            "'C:\\Users\\O'\\''Brien Ünal\\velmora-settings.exe' hook");
  EXPECT_EQ(hook_command_line(Shell::kPowerShell, path, std::string("D:\\it's")),
            "& 'C:\\Users\\O''Brien Ünal\\velmora-settings.exe' hook --settings-home 'D:\\it''s'");
  EXPECT_EQ(hook_command_line(Shell::kPosix, "/a b/velmora-settings", std::string("/x'y")),
            "'/a b/velmora-settings' hook --settings-home '/x'\\''y'");
}

// What counts as our hook: our program by an absolute path, with "hook".
TEST(HookCommandTest, RecognisesOurHookOnly) {
  const std::pair<std::string_view, bool> cases[] = {
      {"'/opt/velmora-settings' hook", true},
      {"'/it'\\''s/velmora-settings' hook --settings-home '/x'", true},
      {"& 'C:\\O''B\\velmora-settings.exe' hook", true},
      {"/usr/local/bin/velmora-settings hook", true},
      {"\"C:/bin/velmora-settings.exe\" hook", true},
      {"velmora-settings hook", false},
      {"'/opt/velmora-settings' check", false},
      {"'/opt/velmora-settings' hooks", false},
      {"'/opt/other-tool' hook", false},
      {"'/opt/velmora-settings-old' hook", false},
      {"'/opt/velmora-settings hook", false},
  };
  for (const auto& [command, ours] : cases) EXPECT_EQ(runs_our_hook(command), ours) << command;
  const HookRow& copilot = *find_host("copilot")->hook;
  const HookRow& claude = *find_host("claude-code")->hook;
  const JsonValue group = hook_entry_for(claude, false, "/opt/velmora-settings", std::nullopt);
  EXPECT_TRUE(is_our_hook(claude, group));
  EXPECT_FALSE(is_our_hook(copilot, group));
  EXPECT_TRUE(is_our_hook(copilot, hook_entry_for(copilot, true, "C:\\velmora-settings.exe", std::nullopt)));
  EXPECT_FALSE(is_our_hook(claude, JsonValue::object({{"matcher", "x"}, {"hooks", "'/v/velmora-settings' hook"}})));
}

}  // namespace
}  // namespace vs::hosts
