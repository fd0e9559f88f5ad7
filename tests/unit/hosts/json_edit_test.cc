#include "hosts/json_edit.h"

#include <string>

#include <gtest/gtest.h>

namespace vs::hosts {
namespace {

const JsonValue kEntry = JsonValue::object({{"args", JsonValue::array()}, {"command", "/opt/vs"}});
const EntryChange kInstall{"mcpServers", "velmora-settings", &kEntry};
const EntryChange kUninstall{"mcpServers", "velmora-settings", nullptr};

struct EditCase {
  const char* name;
  bool jsonc;
  std::string before;
  std::string after;
  Change change;
};

void expect_edit(const EditCase& c, const EntryChange& change) {
  SCOPED_TRACE(c.name);
  Result<Edited> edited = edit_json_file(c.before, JsonSyntax{c.jsonc, c.jsonc}, change);
  ASSERT_TRUE(edited.ok()) << edited.message() << "\ninput: " << c.before;
  EXPECT_EQ(edited->text, c.after) << "input: " << c.before;
  EXPECT_EQ(edited->change, c.change);
}

// Every byte outside our entry stays; the new entry follows the file's own
// indentation, line ends and separators.
TEST(JsonEditTest, InstallAddsOnlyTheEntry) {
  const EditCase cases[] = {
      {"missing file", false, "", "{\n  \"mcpServers\": {\n    \"velmora-settings\": {\n      \"args\": [],\n"
                                  "      \"command\": \"/opt/vs\"\n    }\n  }\n}\n", Change::kAdded},
      {"white space only", false, " \n\t", "{\n  \"mcpServers\": {\n    \"velmora-settings\": {\n      \"args\": [],\n"
                                             "      \"command\": \"/opt/vs\"\n    }\n  }\n}\n", Change::kAdded},
      {"empty object", false, "{}", "{\n  \"mcpServers\": {\n    \"velmora-settings\": {\n      \"args\": [],\n"
                                    "      \"command\": \"/opt/vs\"\n    }\n  }\n}", Change::kAdded},
      {"other members, member missing, four spaces", false,
       "{\n    \"theme\": \"dark\",\n    \"n\": [1, 2]\n}\n",
       "{\n    \"theme\": \"dark\",\n    \"n\": [1, 2],\n    \"mcpServers\": {\n        \"velmora-settings\": {\n"
       "            \"args\": [],\n            \"command\": \"/opt/vs\"\n        }\n    }\n}\n", Change::kAdded},
      {"another server, tabs, CR LF, no final line end", false,
       "{\r\n\t\"mcpServers\": {\r\n\t\t\"other\": {\"command\": \"x\"}\r\n\t}\r\n}",
       "{\r\n\t\"mcpServers\": {\r\n\t\t\"other\": {\"command\": \"x\"},\r\n\t\t\"velmora-settings\": {\r\n"
       "\t\t\t\"args\": [],\r\n\t\t\t\"command\": \"/opt/vs\"\r\n\t\t}\r\n\t}\r\n}", Change::kAdded},
      {"empty member", false, "{\n  \"mcpServers\": {},\n  \"x\": 1\n}\n",
       "{\n  \"mcpServers\": {\n    \"velmora-settings\": {\n      \"args\": [],\n      \"command\": \"/opt/vs\"\n"
       "    }\n  },\n  \"x\": 1\n}\n", Change::kAdded},
      {"one line", false, "{\"mcpServers\":{\"a\":{\"command\":\"x\"}}}",
       "{\"mcpServers\":{\"a\":{\"command\":\"x\"},\"velmora-settings\":{\"args\":[],\"command\":\"/opt/vs\"}}}",
       Change::kAdded},
      {"one line with spaces", false, "{\"mcpServers\": {\"a\": 1, \"b\": 2}}",
       "{\"mcpServers\": {\"a\": 1, \"b\": 2, \"velmora-settings\": {\"args\":[],\"command\":\"/opt/vs\"}}}",
       Change::kAdded},
      {"comments and trailing commas", true,
       "// top\n{\n  /* servers */\n  \"mcpServers\": {\n    \"a\": 1, // first\n  },\n}\n",
       "// top\n{\n  /* servers */\n  \"mcpServers\": {\n    \"a\": 1, // first\n    \"velmora-settings\": {\n"
       "      \"args\": [],\n      \"command\": \"/opt/vs\"\n    },\n  },\n}\n", Change::kAdded},
      {"comment after the last member", true, "{\n  \"mcpServers\": {\n    \"a\": 1 // first\n  }\n}\n",
       "{\n  \"mcpServers\": {\n    \"a\": 1, // first\n    \"velmora-settings\": {\n      \"args\": [],\n"
       "      \"command\": \"/opt/vs\"\n    }\n  }\n}\n", Change::kAdded},
      {"byte order mark", false, "\xEF\xBB\xBF{\"mcpServers\": {}}",
       "\xEF\xBB\xBF{\"mcpServers\": {\n  \"velmora-settings\": {\n    \"args\": [],\n    \"command\": \"/opt/vs\"\n"
       "  }\n}}", Change::kAdded},
      {"same entry written otherwise", false,
       "{\"mcpServers\": {\"velmora-settings\": {\"command\": \"/opt/vs\", \"args\": []}}}",
       "{\"mcpServers\": {\"velmora-settings\": {\"command\": \"/opt/vs\", \"args\": []}}}", Change::kUnchanged},
      {"old entry: the members we write set where they stand", true,
       "{\n  \"mcpServers\": {\n    \"velmora-settings\": { // old\n      \"command\": \"/old\"\n    },\n"
       "    \"b\": 2\n  }\n}\n",
       "{\n  \"mcpServers\": {\n    \"velmora-settings\": { // old\n      \"command\": \"/opt/vs\",\n"
       "      \"args\": []\n    },\n    \"b\": 2\n  }\n}\n", Change::kUpdated},
      {"old entry not an object: replaced whole", false,
       "{\n  \"mcpServers\": {\n    \"velmora-settings\": \"/old\"\n  }\n}\n",
       "{\n  \"mcpServers\": {\n    \"velmora-settings\": {\n      \"args\": [],\n      \"command\": \"/opt/vs\"\n"
       "    }\n  }\n}\n", Change::kUpdated},
  };
  for (const EditCase& c : cases) expect_edit(c, kInstall);
}

TEST(JsonEditTest, UninstallTakesOutTheEntryAndItsSeparator) {
  const EditCase cases[] = {
      {"first of two", false, "{\"mcpServers\": {\"velmora-settings\": {}, \"b\": 2}}",
       "{\"mcpServers\": {\"b\": 2}}", Change::kRemoved},
      {"last of two, own lines", false, "{\n  \"mcpServers\": {\n    \"a\": 1,\n    \"velmora-settings\": {\n"
       "      \"command\": \"x\"\n    }\n  }\n}\n", "{\n  \"mcpServers\": {\n    \"a\": 1\n  }\n}\n", Change::kRemoved},
      {"middle, trailing comma kept", true,
       "{\n  \"mcpServers\": {\n    \"a\": 1,\n    \"velmora-settings\": {},\n    \"b\": 2,\n  },\n}",
       "{\n  \"mcpServers\": {\n    \"a\": 1,\n    \"b\": 2,\n  },\n}", Change::kRemoved},
      {"the only entry: the member stays", false, "{\"mcpServers\": {\"velmora-settings\": {}}, \"x\": 1}",
       "{\"mcpServers\": {}, \"x\": 1}", Change::kRemoved},
      {"not there", false, "{\"mcpServers\": {\"a\": 1}}", "{\"mcpServers\": {\"a\": 1}}", Change::kNotRegistered},
      {"no member", false, "{}", "{}", Change::kNotRegistered},
      {"no file", false, "", "", Change::kNotRegistered},
  };
  for (const EditCase& c : cases) expect_edit(c, kUninstall);
}

// Install then uninstall gives back the original bytes wherever the member
// was there before.
TEST(JsonEditTest, UninstallAfterInstallRestoresTheFile) {
  const struct {
    const char* name;
    bool jsonc;
    std::string text;
  } cases[] = {
      {"empty member", false, "{\"mcpServers\": {}}\n"},
      {"another server", false, "{\n  \"mcpServers\": {\n    \"a\": {\"command\": \"x\"}\n  }\n}\n"},
      {"CR LF, tabs, no final line end", false, "{\r\n\t\"mcpServers\": {\r\n\t\t\"a\": 1\r\n\t}\r\n}"},
      {"comments, trailing commas", true, "{\n  // c\n  \"mcpServers\": {\n    \"a\": 1, /* x */\n  },\n}\n"},
      {"one line", false, "{\"mcpServers\":{\"a\":1,\"b\":2}}"},
      {"byte order mark", false, "\xEF\xBB\xBF{\n  \"mcpServers\": {\n    \"a\": 1\n  }\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Edited> installed = edit_json_file(c.text, JsonSyntax{c.jsonc, c.jsonc}, kInstall);
    ASSERT_TRUE(installed.ok()) << installed.message();
    Result<Edited> removed = edit_json_file(installed->text, JsonSyntax{c.jsonc, c.jsonc}, kUninstall);
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(removed->text, c.text) << "installed: " << installed->text;
  }
}

TEST(JsonEditTest, RefusesWhatItCannotEditSafely) {
  const struct {
    const char* name;
    bool jsonc;
    std::string text;
    std::string message;
  } cases[] = {
      {"comment in plain JSON", false, "{\n  // no\n}", "2:3: unexpected character"},
      {"trailing comma in plain JSON", false, "{\"a\": 1,}", "1:9: unexpected character"},
      {"cut short", true, "{\"mcpServers\": {", "1:17: unexpected end of input"},
      {"unterminated comment", true, "{\n /* open", "2:2: unterminated comment"},
      // A comma with no value before it is refused by the hosts' readers
      // too; only a comma after a value may close a list.
      {"lone comma in an object", true, "{,}", "1:2: unexpected character"},
      {"lone comma in an array", true, "{\"inputs\": [,], \"servers\": {}}", "1:13: unexpected character"},
      {"two commas", true, "{\"a\": [1,,]}", "1:10: unexpected character"},
      {"comma after a colon", true, "{\"a\":,}", "1:6: unexpected character"},
      {"top level array", false, "[]", "the top level is not an object"},
      {"member is an array", false, "{\"mcpServers\": []}", "\"mcpServers\" is not an object"},
      {"member twice", false, "{\"mcpServers\": {}, \"mcpServers\": {}}", "\"mcpServers\" appears twice"},
      {"entry twice", false, "{\"mcpServers\": {\"velmora-settings\": 1, \"velmora-settings\": 2}}",
       "\"velmora-settings\" appears twice in \"mcpServers\""},
  };
  for (const auto& c : cases) {
    for (const EntryChange* change : {&kInstall, &kUninstall}) {
      Result<Edited> edited = edit_json_file(c.text, JsonSyntax{c.jsonc, c.jsonc}, *change);
      ASSERT_FALSE(edited.ok()) << c.name;
      EXPECT_EQ(edited.message(), c.message) << c.name;
    }
  }
}

// A removal takes our member and one separator; a neighbour's comments on
// either side stay.
TEST(JsonEditTest, UninstallLeavesTheNeighboursComments) {
  const EditCase cases[] = {
      {"line comment after the member before ours, ours on the next line", true,
       "{\"mcpServers\": {\"a\": {\"command\": \"x\"}, // note about a\n \"velmora-settings\": {\"command\": \"y\"}}}\n",
       "{\"mcpServers\": {\"a\": {\"command\": \"x\"} // note about a\n}}\n", Change::kRemoved},
      {"block comment between the separator and ours", true,
       "{\"mcpServers\": {\"a\": 1, /* note about a */ \"velmora-settings\": 2}}",
       "{\"mcpServers\": {\"a\": 1 /* note about a */}}", Change::kRemoved},
      {"ours on its own line after a commented member", true,
       "{\n  \"mcpServers\": {\n    \"a\": 1, // note about a\n    \"velmora-settings\": 2\n  }\n}\n",
       "{\n  \"mcpServers\": {\n    \"a\": 1 // note about a\n  }\n}\n", Change::kRemoved},
      {"ours first, the next member's comment line kept", true,
       "{\n  \"mcpServers\": {\n    \"velmora-settings\": 2,\n    // note about b\n    \"b\": 1\n  }\n}\n",
       "{\n  \"mcpServers\": {\n    // note about b\n    \"b\": 1\n  }\n}\n", Change::kRemoved},
  };
  for (const EditCase& c : cases) expect_edit(c, kUninstall);
}

// What the user put in our entry stays byte for byte: install owns command,
// args, the host's type and tools, and SETTINGS_DATA_HOME inside env.
TEST(JsonEditTest, ReinstallKeepsWhatTheUserAddedToOurEntry) {
  const JsonValue with_home = JsonValue::object(
      {{"args", JsonValue::array()}, {"command", "/opt/vs"}, {"env", {{"SETTINGS_DATA_HOME", "/data"}}},
       {"type", "stdio"}});
  const JsonValue without_home = JsonValue::object(
      {{"args", JsonValue::array()}, {"command", "/opt/vs"}, {"env", JsonValue::object()}, {"type", "stdio"}});
  const JsonValue plain = kEntry;
  const struct {
    const char* name;
    const JsonValue* ours;
    std::string before;
    std::string after;
    Change change;
  } cases[] = {
      {"disabled and a timeout kept, command updated", &plain,
       "{\"mcpServers\": {\"velmora-settings\": {\n  \"disabled\": true,\n  \"command\": \"/old\",\n  \"args\": [],\n"
       "  \"timeout\": 30 // mine\n}}}",
       "{\"mcpServers\": {\"velmora-settings\": {\n  \"disabled\": true,\n  \"command\": \"/opt/vs\",\n  \"args\": [],\n"
       "  \"timeout\": 30 // mine\n}}}",
       Change::kUpdated},
      {"owned members already right: unchanged", &plain,
       "{\"mcpServers\": {\"velmora-settings\": {\"disabled\": true, \"args\": [], \"command\": \"/opt/vs\"}}}",
       "{\"mcpServers\": {\"velmora-settings\": {\"disabled\": true, \"args\": [], \"command\": \"/opt/vs\"}}}",
       Change::kUnchanged},
      {"the user's env kept, our variable added", &with_home,
       "{\"mcpServers\": {\"velmora-settings\": {\"args\": [], \"command\": \"/opt/vs\", \"type\": \"stdio\",\n"
       "  \"env\": {\"TOKEN\": \"x\"}}}}",
       "{\"mcpServers\": {\"velmora-settings\": {\"args\": [], \"command\": \"/opt/vs\", \"type\": \"stdio\",\n"
       "  \"env\": {\"TOKEN\": \"x\",\"SETTINGS_DATA_HOME\": \"/data\"}}}}",
       Change::kUpdated},
      {"our variable taken out when install carries none, the user's kept", &without_home,
       "{\"mcpServers\": {\"velmora-settings\": {\"args\": [], \"command\": \"/opt/vs\", \"type\": \"stdio\",\n"
       "  \"env\": {\"TOKEN\": \"x\", \"SETTINGS_DATA_HOME\": \"/old\"}}}}",
       "{\"mcpServers\": {\"velmora-settings\": {\"args\": [], \"command\": \"/opt/vs\", \"type\": \"stdio\",\n"
       "  \"env\": {\"TOKEN\": \"x\"}}}}",
       Change::kUpdated},
      {"our variable taken out of an env install does not write", &plain,
       "{\"mcpServers\": {\"velmora-settings\": {\"args\": [], \"command\": \"/opt/vs\", \"env\": {\"SETTINGS_DATA_HOME\": \"/d\"}}}}",
       "{\"mcpServers\": {\"velmora-settings\": {\"args\": [], \"command\": \"/opt/vs\", \"env\": {}}}}",
       Change::kUpdated},
      {"env that is not an object replaced", &with_home,
       "{\"mcpServers\": {\"velmora-settings\": {\"args\": [], \"command\": \"/opt/vs\", \"type\": \"stdio\", \"env\": 1}}}",
       "{\"mcpServers\": {\"velmora-settings\": {\"args\": [], \"command\": \"/opt/vs\", \"type\": \"stdio\", "
       "\"env\": {\"SETTINGS_DATA_HOME\":\"/data\"}}}}",
       Change::kUpdated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EntryChange change{"mcpServers", "velmora-settings", c.ours};
    Result<Edited> edited = edit_json_file(c.before, JsonSyntax{true, true}, change);
    ASSERT_TRUE(edited.ok()) << edited.message();
    EXPECT_EQ(edited->text, c.after);
    EXPECT_EQ(edited->change, c.change);
  }
}

// What a host writes and reads back is edited even where a strict reader
// would stop: we splice our entry in and never decode the rest.
TEST(JsonEditTest, AcceptsWhatTheHostsRead) {
  std::string deep = "{\"deep\": ";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  const struct {
    const char* name;
    JsonSyntax syntax;
    std::string text;
    std::string kept;  // bytes that must come through as they were
  } cases[] = {
      {"lone high surrogate (an emoji cut in half)", {}, "{\"title\": \"cut \\ud83d\"}", "\"cut \\ud83d\""},
      {"lone low surrogate", {}, "{\"title\": \"\\udc00x\", \"pair\": \"\\ud83d\\ude00\"}",
       "\"\\udc00x\", \"pair\": \"\\ud83d\\ude00\""},
      {"numbers beyond double range", {}, "{\"big\": 1e400, \"small\": -1E+999, \"tiny\": 1e-400}",
       "1e400, \"small\": -1E+999, \"tiny\": 1e-400"},
      {"nesting deeper than the settings file allows", {}, deep, deep.substr(0, deep.size() - 1)},
      {"CR-only line ends with a line comment", {true, true}, "{\r  // note\r  \"a\": 1\r}\r", "{\r  // note\r  \"a\": 1"},
      {"comments without trailing commas", {true, false}, "{\n  // note\n  \"a\": 1 /* x */\n}\n", " /* x */\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Edited> installed = edit_json_file(c.text, c.syntax, kInstall);
    ASSERT_TRUE(installed.ok()) << installed.message();
    EXPECT_EQ(installed->change, Change::kAdded);
    EXPECT_NE(installed->text.find("\"velmora-settings\""), std::string::npos);
    EXPECT_NE(installed->text.find(c.kept), std::string::npos) << installed->text;
    Result<Edited> removed = edit_json_file(installed->text, c.syntax, kUninstall);
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(removed->change, Change::kRemoved);
  }
}

// CR alone as line end: a new member goes on lines of its own, with CR.
TEST(JsonEditTest, FollowsCarriageReturnLineEnds) {
  expect_edit({"CR only", true, "{\r  \"mcpServers\": {\r    \"a\": 1 // keep\r  }\r}\r",
               "{\r  \"mcpServers\": {\r    \"a\": 1, // keep\r    \"velmora-settings\": {\r      \"args\": [],\r"
               "      \"command\": \"/opt/vs\"\r    }\r  }\r}\r",
               Change::kAdded},
              kInstall);
}

// Where the hosts' readers stop at a trailing comma (comments allowed, no
// trailing commas), so do we.
TEST(JsonEditTest, TrailingCommaRefusedWhenTheHostRefusesIt) {
  Result<Edited> edited = edit_json_file("{\n  // x\n  \"a\": 1,\n}", JsonSyntax{true, false}, kInstall);
  ASSERT_FALSE(edited.ok());
  EXPECT_EQ(edited.message(), "4:1: unexpected character");
}

// A key written with escapes names the same member.
TEST(JsonEditTest, KeysAreComparedDecoded) {
  Result<Edited> edited = edit_json_file("{\"mcp\\u0053ervers\": {}}", {}, kInstall);
  ASSERT_TRUE(edited.ok()) << edited.message();
  EXPECT_EQ(edited->text,
            "{\"mcp\\u0053ervers\": {\n  \"velmora-settings\": {\n    \"args\": [],\n    \"command\": \"/opt/vs\"\n  }\n}}");
}

}  // namespace
}  // namespace vs::hosts
