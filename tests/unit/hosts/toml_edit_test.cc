#include "hosts/toml_edit.h"

#include <string>

#include <gtest/gtest.h>

namespace vs::hosts {
namespace {

const JsonValue kEntry = JsonValue::object({{"args", JsonValue::array()}, {"command", "/opt/vs"}});
const JsonValue kEntryWithEnv = JsonValue::object(
    {{"args", JsonValue::array()}, {"command", "C:\\it's\\vs.exe"}, {"env", {{"SETTINGS_DATA_HOME", "/d"}}}});
const EntryChange kInstall{"mcp_servers", "velmora-settings", &kEntry};
const EntryChange kUninstall{"mcp_servers", "velmora-settings", nullptr};

const std::string kTable = "[mcp_servers.velmora-settings]\ncommand = '/opt/vs'\nargs = []\n";

TEST(TomlEditTest, InstallReplacesOrAppendsOurTableOnly) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
    Change change;
  } cases[] = {
      {"missing file", "", kTable, Change::kAdded},
      {"other settings and servers", "# mine\nmodel = \"o3\"\n\n[mcp_servers.other]\ncommand = \"x\"\n",
       "# mine\nmodel = \"o3\"\n\n[mcp_servers.other]\ncommand = \"x\"\n\n" + kTable, Change::kAdded},
      {"no final line end", "a = 1", "a = 1\n\n[mcp_servers.velmora-settings]\ncommand = '/opt/vs'\nargs = []",
       Change::kAdded},
      {"CR LF", "a = 1\r\n", "a = 1\r\n\r\n[mcp_servers.velmora-settings]\r\ncommand = '/opt/vs'\r\nargs = []\r\n",
       Change::kAdded},
      {"ours already, written otherwise", "[mcp_servers.velmora-settings]\nargs = [ ]\ncommand = \"/opt/vs\" # ok\n",
       "[mcp_servers.velmora-settings]\nargs = [ ]\ncommand = \"/opt/vs\" # ok\n", Change::kUnchanged},
      {"old table: our members set where they stand, the user's sub-table kept",
       "[mcp_servers.velmora-settings]\ncommand = '/old'\n\n[mcp_servers.velmora-settings.env]\nA = 'b'\n\n"
       "# next\n[other]\nx = 1\n",
       kTable + "\n[mcp_servers.velmora-settings.env]\nA = 'b'\n\n# next\n[other]\nx = 1\n", Change::kUpdated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Edited> edited = edit_toml_file(c.before, kInstall);
    ASSERT_TRUE(edited.ok()) << edited.message();
    EXPECT_EQ(edited->text, c.after);
    EXPECT_EQ(edited->change, c.change);
  }
}

// What the user put in our table stays: install owns command, args and
// SETTINGS_DATA_HOME inside env.
TEST(TomlEditTest, ReinstallKeepsWhatTheUserAddedToOurTable) {
  const JsonValue plain_entry = kEntry;
  const JsonValue with_home = JsonValue::object(
      {{"args", JsonValue::array()}, {"command", "/opt/vs"}, {"env", {{"SETTINGS_DATA_HOME", "/d"}}}});
  const std::string head = "[mcp_servers.velmora-settings]\n";
  const struct {
    const char* name;
    const JsonValue* ours;
    std::string before;
    std::string after;
    Change change;
  } cases[] = {
      {"switched off, with a timeout: kept, command updated", &plain_entry,
       head + "command = '/old'\nargs = []\nenabled = false\nstartup_timeout_sec = 30 # slow disk\n",
       head + "command = '/opt/vs'\nargs = []\nenabled = false\nstartup_timeout_sec = 30 # slow disk\n",
       Change::kUpdated},
      {"owned members right: unchanged", &plain_entry, head + "enabled = false\ncommand = '/opt/vs'\nargs = []\n",
       head + "enabled = false\ncommand = '/opt/vs'\nargs = []\n", Change::kUnchanged},
      {"env sub-table: our variable added to it", &with_home,
       head + "command = '/opt/vs'\nargs = []\n\n[mcp_servers.velmora-settings.env]\nTOKEN = 'x'\n\n[other]\n",
       head + "command = '/opt/vs'\nargs = []\n\n[mcp_servers.velmora-settings.env]\nTOKEN = 'x'\n"
              "SETTINGS_DATA_HOME = '/d'\n\n[other]\n",
       Change::kUpdated},
      {"env sub-table: our variable taken out, the user's kept", &plain_entry,
       head + "command = '/opt/vs'\nargs = []\n[mcp_servers.velmora-settings.env]\nSETTINGS_DATA_HOME = '/old'\nTOKEN = 'x'\n",
       head + "command = '/opt/vs'\nargs = []\n[mcp_servers.velmora-settings.env]\nTOKEN = 'x'\n", Change::kUpdated},
      {"inline env: our variable set beside the user's", &with_home,
       head + "command = '/opt/vs'\nargs = []\nenv = { TOKEN = 'x' }\n",
       head + "command = '/opt/vs'\nargs = []\nenv = { SETTINGS_DATA_HOME = '/d', TOKEN = 'x' }\n", Change::kUpdated},
      {"dotted env: our variable replaced on its line", &with_home,
       head + "command = '/opt/vs'\nargs = []\nenv.TOKEN = 'x'\nenv.SETTINGS_DATA_HOME = '/old'\n",
       head + "command = '/opt/vs'\nargs = []\nenv.TOKEN = 'x'\nenv.SETTINGS_DATA_HOME = '/d'\n", Change::kUpdated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Edited> edited = edit_toml_file(c.before, {"mcp_servers", "velmora-settings", c.ours});
    ASSERT_TRUE(edited.ok()) << edited.message();
    EXPECT_EQ(edited->text, c.after);
    EXPECT_EQ(edited->change, c.change);
  }
}

TEST(TomlEditTest, UpdateNamesTheOldCommand) {
  Result<Edited> edited = edit_toml_file("[mcp_servers.velmora-settings]\ncommand = \"/old\\tone\"\n", kInstall);
  ASSERT_TRUE(edited.ok()) << edited.message();
  EXPECT_EQ(edited->old_command, "/old\tone");
}

TEST(TomlEditTest, EnvironmentAndQuotesInTheEntry) {
  const EntryChange change{"mcp_servers", "velmora-settings", &kEntryWithEnv};
  Result<Edited> edited = edit_toml_file("", change);
  ASSERT_TRUE(edited.ok()) << edited.message();
  EXPECT_EQ(edited->text,
            "[mcp_servers.velmora-settings]\ncommand = \"C:\\\\it's\\\\vs.exe\"\nargs = []\n"
            "env = { SETTINGS_DATA_HOME = '/d' }\n");
  Result<Edited> again = edit_toml_file(edited->text, change);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(again->change, Change::kUnchanged);
}

TEST(TomlEditTest, UninstallAfterInstallRestoresTheFile) {
  const char* cases[] = {
      "",
      "a = 1",
      "a = 1\n",
      "# c\r\n[mcp_servers.other]\r\ncommand = 'x'\r\n",
      "[mcp_servers]\n\n[tools]\nweb = true  # trailing\n",
  };
  for (const std::string text : cases) {
    Result<Edited> installed = edit_toml_file(text, kInstall);
    ASSERT_TRUE(installed.ok()) << installed.message();
    Result<Edited> removed = edit_toml_file(installed->text, kUninstall);
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(removed->text, text) << "installed: " << installed->text;
    EXPECT_EQ(removed->change, Change::kRemoved);
  }
}

TEST(TomlEditTest, UninstallInTheMiddleKeepsTheRest) {
  Result<Edited> edited = edit_toml_file(
      "a = 1\n\n[mcp_servers.velmora-settings]\ncommand = 'x'\n\n[b]\nc = 2\n", kUninstall);
  ASSERT_TRUE(edited.ok()) << edited.message();
  EXPECT_EQ(edited->text, "a = 1\n\n[b]\nc = 2\n");
}

TEST(TomlEditTest, RefusesWhatItCannotEditSafely) {
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"no equals sign", "a 1\n", "1:3: expected ="},
      {"header not closed", "x = 1\n[tools\n", "2:7: expected ]"},
      {"string not closed", "a = \"x\n", "1:7: line break in a string"},
      {"bad value", "a = wat\n", "1:5: expected a value"},
      {"bad escape", "a = \"\\q\"\n", "1:6: invalid escape"},
      {"two values on a line", "a = 1 b = 2\n", "1:7: expected the end of the line"},
      {"array items without a comma", "a = [1 2]\n", "1:8: expected , or ]"},
      {"inline table pairs without a comma", "t = { a = 1 b = 2 }\n", "1:13: expected , or }"},
      {"inline table pair without a value", "t = { a }\n", "1:9: expected ="},
      {"inline table", "mcp_servers = { velmora-settings = { command = 'x' } }\n",
       "mcp_servers is not a table of its own (an inline table or a value); change it by hand"},
      {"dotted keys", "[mcp_servers]\nvelmora-settings.command = 'x'\n",
       "mcp_servers.velmora-settings is defined with dotted keys or an inline table; change it by hand"},
      {"dotted keys at the top", "mcp_servers.velmora-settings = { command = 'x' }\n",
       "mcp_servers.velmora-settings is defined with dotted keys or an inline table; change it by hand"},
      {"twice", "[mcp_servers.velmora-settings]\n[mcp_servers.velmora-settings]\n",
       "[mcp_servers.velmora-settings] appears twice"},
      {"array of tables", "[[mcp_servers]]\nx = 1\n", "[[mcp_servers]] is an array of tables; change it by hand"},
      {"not UTF-8", "a = '\xff'\n", "the file is not UTF-8 text"},
  };
  for (const auto& c : cases) {
    for (const EntryChange* change : {&kInstall, &kUninstall}) {
      Result<Edited> edited = edit_toml_file(c.text, *change);
      ASSERT_FALSE(edited.ok()) << c.name;
      EXPECT_EQ(edited.message(), c.message) << c.name;
    }
  }
}

// What a TOML reader accepts: the forms other programs write.
TEST(TomlEditTest, ReadsTheWholeLanguageAroundOurTable) {
  const std::string text =
      "\xEF\xBB\xBF# settings\n"
      "title = \"\"\"\nmulti \\\n   line \"\" \"\"\"\n"
      "path = '''C:\\raw'''\n"
      "when = 1979-05-27 07:32:00Z\n"
      "n = -1_000\nf = 6.02e+23\nok = true\n"
      "list = [\n  1, # one\n  [2, 'two'],\n]\n"
      "\"quoted key\".'literal' = { a = 1, b.c = \"\\u00e9\" }\n"
      "[a . \"b\"]\n";
  Result<Edited> edited = edit_toml_file(text, kInstall);
  ASSERT_TRUE(edited.ok()) << edited.message();
  EXPECT_EQ(edited->text, text + "\n" + kTable);
}

TEST(TomlEditTest, StringsAreLiteralUnlessTheyCannotBe) {
  const struct {
    std::string text;
    std::string toml;
  } cases[] = {
      {"/usr/bin/velmora-settings", "'/usr/bin/velmora-settings'"},
      {"C:\\Program Files\\vs.exe", "'C:\\Program Files\\vs.exe'"},
      {"it's", "\"it's\""},
      {"a\"b\\c'", "\"a\\\"b\\\\c'\""},
      {"line\nbreak", "\"line\\nbreak\""},
      {std::string("nul\x01", 4), "\"nul\\u0001\""},
  };
  for (const auto& c : cases) EXPECT_EQ(toml_string(c.text), c.toml) << c.text;
}

}  // namespace
}  // namespace vs::hosts
