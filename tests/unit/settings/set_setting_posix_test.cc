// POSIX only because the settings location is set with setenv; every case
// saves into a scoped temporary folder, never into the user's settings.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/effective_settings.h"
#include "settings/project_folder.h"
#include "settings/set_setting.h"
#include "settings/settings_store.h"
#include "tests/unit/settings/json_text.h"
#include "tests/unit/settings/scoped_environment_posix.h"
#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::json;
using test_support::read_bytes;
using test_support::ScopedCurrentFolder;
using test_support::ScopedEnvironmentVariable;
using test_support::ScopedTempFolder;
using test_support::write_bytes;

// The settings live in root/data (not created beforehand); root/site is a
// project folder, root/page.html a file; the current folder is root.
class SetSettingTest : public ::testing::Test {
 protected:
  SetSettingTest() {
    std::filesystem::create_directory(folder_ / "site");
    write_bytes(folder_ / "page.html", "<p>x</p>");
  }
  // The constructor leaves root/data out, so tests can check whether a call created it.
  std::filesystem::path settings_path() const { return folder_ / "data" / "settings.json"; }
  std::optional<std::string> settings_text() const { return read_bytes(settings_path()); }
  // Works out the expected member name under "projects" with the standard library instead of
  // resolve_project_folder, so the tests do not rely on the function that set_setting is expected
  // to agree with.
  std::string site_key() const { return std::filesystem::canonical(folder_ / "site").string(); }
  // The result of the call as compact JSON, or "failure: <message>".
  std::string call(const std::string& arguments) {
    // Runs against the shared store_, so the calls of one test build on each other's changes.
    ToolOutcome outcome = set_setting(store_, json(arguments));
    return outcome.ok() ? to_compact_json(*outcome) : "failure: " + outcome.message();
  }
  // Runs a call that must succeed.
  void save(const std::string& arguments) {
    // ASSERT_TRUE leaves only this helper, not the calling test, which goes on after the failure
    // is recorded.
    ToolOutcome outcome = set_setting(store_, json(arguments));
    ASSERT_TRUE(outcome.ok()) << arguments << ": " << outcome.message();
  }
  // Starts from a settings file holding `document`, loaded as at start-up.
  void start_from(const SettingsDocument& document) {
    // Accepts a folder that already exists, and write_bytes truncates the old file, so a table
    // test can call start_from once per case.
    std::filesystem::create_directories(folder_ / "data");
    write_bytes(settings_path(), serialize_settings(document));
    Result<SettingsStore> opened = SettingsStore::open(settings_path());
    ASSERT_TRUE(opened.ok()) << opened.message();
    // Replaces the whole store, which drops changes that earlier calls left in memory.
    store_ = std::move(opened).value();
  }
  const SettingsDocument& document() const { return store_.document(); }

  // The members below take their paths from folder_, so it has to come first. In reverse order,
  // the environment variable and the current folder are restored before the folder is deleted.
  ScopedTempFolder folder_;
  ScopedCurrentFolder current_{folder_.path()};
  ScopedEnvironmentVariable data_home_{"SETTINGS_DATA_HOME", (folder_ / "data").string()};
  // Begins with an empty document while root/data does not exist, so the first successful save has
  // to create the folder too.
  SettingsStore store_{settings_path(), empty_settings_document()};
};

// Every check before the change, in order; a failing call changes nothing
// and writes nothing.
TEST_F(SetSettingTest, ArgumentProblemsFailInOrderAndWriteNothing) {
  struct Case {
    const char* arguments;
    std::string message;
  };
  // Rows that break several rules fix the order of the checks. An unknown key without a value
  // reports the value, so presence is checked before the key is looked up. The value 12.0 with
  // scope "Global" reports the integer rule, so the value is validated before the scope. A null
  // value with scope 1 reports the scope, because null means clearing and skips value validation.
  const Case cases[] = {
      {"null", "key is required"},
      {"[]", "key is required"},
      {R"("website.maxH1Words")", "key is required"},
      {"{}", "key is required"},
      {R"({"key":5,"value":12,"scope":"global"})", "key is required"},
      {R"({"key":null,"value":12,"scope":"global"})", "key is required"},
      {R"({"key":"website.maxH1Words"})", "value is required"},
      {R"({"key":"not.a.key","scope":"global"})", "value is required"},
      {R"({"key":"website.maxH1Words","value":0})", "H1 limit must be 1\u201380"},
      {R"({"key":"website.maxH1Words","value":12.0,"scope":"Global"})",
       "H1 limit must be an integer"},
      {R"({"key":"not.a.key","value":1,"scope":"global"})", "Unknown setting key"},
      {R"({"key":"","value":1,"scope":"global"})", "Unknown setting key"},
      {R"({"key":"website.maxH1Words","value":12})", "scope is required"},
      {R"({"key":"website.maxH1Words","value":12,"scope":null})", "scope is required"},
      {R"({"key":"website.maxH1Words","value":null,"scope":1})", "scope is required"},
      {R"({"key":"website.maxH1Words","value":12,"scope":"Global"})",
       "scope must be global or project"},
      {R"({"key":"website.maxH1Words","value":12,"scope":""})",
       "scope must be global or project"},
      {R"({"key":"website.maxH1Words","value":12,"scope":"global "})",
       "scope must be global or project"},
      {R"({"key":"website.maxH1Words","value":12,"scope":"project"})",
       "projectPath is required for project settings"},
      {R"({"key":"website.maxH1Words","value":12,"scope":"project","projectPath":5})",
       "projectPath is required for project settings"},
      {R"({"key":"website.maxH1Words","value":12,"scope":"project","projectPath":"missing"})",
       "Project folder not found"},
      {R"({"key":"website.maxH1Words","value":12,"scope":"project","projectPath":""})",
       "Project folder not found"},
      {R"({"key":"website.maxH1Words","value":12,"scope":"project","projectPath":"page.html"})",
       "Choose a project folder"},
  };
  // The stored 40 differs from the values in the table, so a call that wrongly applied its 12, 0
  // or null would show up in the comparison below.
  SettingsDocument before = empty_settings_document();
  before["global"]["website.maxH1Words"] = 40;
  store_ = SettingsStore(settings_path(), before);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "arguments: " << c.arguments);
    EXPECT_EQ(call(c.arguments), "failure: " + c.message);
    EXPECT_EQ(document(), before);
    // The lock file lives in this folder as well, so its absence shows that a rejected call did
    // not even get as far as locking.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "data"));
  }
}

// The call for writing.blockedTerms also sends a projectPath that names no folder. It succeeds
// because the path is not looked at when the scope is global.
TEST_F(SetSettingTest, SetAndClearGlobalValues) {
  // The reply lists its members alphabetically, whatever order the arguments had, and repeats the
  // value as stored.
  EXPECT_EQ(call(R"({"key":"website.maxH1Words","value":12,"scope":"global"})"),
            R"({"key":"website.maxH1Words","localOnly":true,"saved":true,"scope":"global",)"
            R"("value":12})");
  EXPECT_EQ(settings_text(),
            "{\n"
            "  \"global\": {\n"
            "    \"website.maxH1Words\": 12\n"
            "  },\n"
            "  \"projects\": {},\n"
            "  \"version\": 1\n"
            "}\n");
  // Stored as sent: white space, letter case and order of the terms.
  EXPECT_EQ(call(R"({"key":"writing.blockedTerms","value":[" Synergy ","leverage"],)"
                 R"("scope":"global","projectPath":"missing"})"),
            R"({"key":"writing.blockedTerms","localOnly":true,"saved":true,"scope":"global",)"
            R"("value":[" Synergy ","leverage"]})");
  // A null value removes the member instead of storing null: the file checked next has no
  // website.maxH1Words, while the blocked terms saved before are still there.
  EXPECT_EQ(call(R"({"key":"website.maxH1Words","value":null,"scope":"global"})"),
            R"({"key":"website.maxH1Words","localOnly":true,"saved":true,"scope":"global",)"
            R"("value":null})");
  EXPECT_EQ(settings_text(),
            "{\n"
            "  \"global\": {\n"
            "    \"writing.blockedTerms\": [\n"
            "      \" Synergy \",\n"
            "      \"leverage\"\n"
            "    ]\n"
            "  },\n"
            "  \"projects\": {},\n"
            "  \"version\": 1\n"
            "}\n");
  // The document in memory has to match the file after each successful save.
  EXPECT_EQ(document().at("global"), json(R"({"writing.blockedTerms":[" Synergy ","leverage"]})"));
}

// A clearing call is not validated, and the file is written even when
// nothing changed.
TEST_F(SetSettingTest, ClearingAnyKeyRewritesTheFile) {
  SettingsDocument stored = empty_settings_document();
  // This key is not a known setting, so storing a value under it would fail with "Unknown setting
  // key"; clearing it has to work, or a user could not remove it.
  stored["global"]["hand.added"] = true;
  stored["extra"] = json(R"({"kept":[1,"two"]})");
  start_from(stored);
  EXPECT_EQ(call(R"({"key":"hand.added","value":null,"scope":"global"})"),
            R"({"key":"hand.added","localOnly":true,"saved":true,"scope":"global","value":null})");
  const std::string expected =
      "{\n"
      "  \"extra\": {\n"
      "    \"kept\": [\n"
      "      1,\n"
      "      \"two\"\n"
      "    ]\n"
      "  },\n"
      "  \"global\": {},\n"
      "  \"projects\": {},\n"
      "  \"version\": 1\n"
      "}\n";
  // The unknown top-level member survives the save, and the emptied "global" stays as an object,
  // which the file format requires.
  EXPECT_EQ(settings_text(), expected);
  // The same document written by hand in another form is rewritten.
  write_bytes(settings_path(), R"({"version":1,"global":{},"projects":{},"extra":{"kept":[1,"two"]}})");
  // Clearing a key that was not there leaves the document equal to what it was, so only an
  // unconditional write can bring the pretty form back.
  EXPECT_EQ(call(R"({"key":"never.stored","value":null,"scope":"global"})"),
            R"({"key":"never.stored","localOnly":true,"saved":true,"scope":"global",)"
            R"("value":null})");
  EXPECT_EQ(settings_text(), expected);
}

TEST_F(SetSettingTest, ProjectValuesLiveUnderTheFolderKey) {
  // The path is sent as "./site/", but the member is expected under the canonical absolute path.
  EXPECT_EQ(call(R"({"key":"website.maxParagraphWords","value":80,"scope":"project",)"
                 R"("projectPath":"./site/"})"),
            R"({"key":"website.maxParagraphWords","localOnly":true,"saved":true,)"
            R"("scope":"project","value":80})");
  // The key is pasted into the expected JSON without escaping, which holds as long as the
  // temporary path has no quotes, backslashes or control characters.
  EXPECT_EQ(settings_text(), "{\n"
                             "  \"global\": {},\n"
                             "  \"projects\": {\n"
                             "    \"" + site_key() + "\": {\n"
                             "      \"website.maxParagraphWords\": 80\n"
                             "    }\n"
                             "  },\n"
                             "  \"version\": 1\n"
                             "}\n");
  // Another spelling of the same folder reaches the same member.
  EXPECT_EQ(call(R"({"key":"website.maxParagraphWords","value":null,"scope":"project",)"
                 R"("projectPath":")" + site_key() + R"("})"),
            R"({"key":"website.maxParagraphWords","localOnly":true,"saved":true,)"
            R"("scope":"project","value":null})");
  // Clearing the last value leaves an empty object for the project.
  EXPECT_EQ(document().at("projects"), JsonValue({{site_key(), JsonValue::object()}}));
  // Reads the file again to show that the empty project object was saved too and is accepted on
  // load.
  EXPECT_EQ(to_compact_json(*load_settings(settings_path())),
            R"({"global":{},"projects":{")" + site_key() + R"(":{}},"version":1})");
}

TEST_F(SetSettingTest, ProjectMemberIsCreatedOrReplacedByAnObject) {
  struct Case {
    const char* name;
    std::optional<JsonValue> stored;  // the project's member before the call
    const char* value;
    std::string after;
  };
  // Anything but an object is dropped, even when the call only clears: [1] becomes {}. An object
  // is kept and extended, so {"a":1} with 12 becomes {"a":1,"website.maxH1Words":12}.
  const Case cases[] = {
      {"clearing for a project without a member", std::nullopt, "null", "{}"},
      {"member held as a number", JsonValue(5), "12", R"({"website.maxH1Words":12})"},
      {"member held as an array", json("[1]"), "null", "{}"},
      {"member held as null", JsonValue(), "12", R"({"website.maxH1Words":12})"},
      {"member held as an object", json(R"({"a":1})"), "12",
       R"({"a":1,"website.maxH1Words":12})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsDocument stored = empty_settings_document();
    // std::nullopt leaves the member out altogether, while JsonValue() stores a JSON null; the two
    // are separate cases.
    if (c.stored) stored["projects"][site_key()] = *c.stored;
    start_from(stored);
    // The value is spliced in as raw JSON, so "null" and "12" arrive as null and a number, not as
    // text.
    save(std::string(R"({"key":"website.maxH1Words","scope":"project","projectPath":"site",)") +
         R"("value":)" + c.value + "}");
    EXPECT_EQ(to_compact_json(document().at("projects").at(site_key())), c.after);
    EXPECT_EQ(to_compact_json(*load_settings(settings_path())), to_compact_json(document()));
  }
}

// A save that fails keeps the change in memory; the next successful save
// writes it together with its own change.
TEST_F(SetSettingTest, FailedSaveKeepsTheChangeInMemory) {
  // Puts a file in place first, both to have something to make read-only and to have an old state
  // to compare with.
  save(R"({"key":"website.maxH1Words","value":12,"scope":"global"})");
  // Only the file becomes read-only; its folder stays writable. A save that renamed a new file
  // over the old one without regard to its mode would succeed, and the next check would catch it.
  ASSERT_EQ(::chmod(settings_path().c_str(), 0444), 0);
  EXPECT_EQ(call(R"({"key":"writing.guidance","value":"Be brief.","scope":"global"})"),
            "failure: Could not save " + settings_path().string() +
                ": Permission denied (os error 13)");
  // The lock file stays after a save, but no temporary file may be left by the failed one.
  EXPECT_EQ(test_support::folder_listing(folder_ / "data"), "settings.json\nsettings.json.lock\n");
  // Takes the document from memory, so it shows the guidance that did not reach the disk.
  ToolOutcome shown = get_settings(document(), nullptr);
  ASSERT_TRUE(shown.ok()) << shown.message();
  EXPECT_EQ(to_compact_json((*shown)["global"]),
            R"({"website.maxH1Words":12,"writing.guidance":"Be brief."})");
  // The file still holds just the first value, and is complete and loadable.
  EXPECT_EQ(to_compact_json(*load_settings(settings_path())),
            R"({"global":{"website.maxH1Words":12},"projects":{},"version":1})");

  // Makes the file writable again. The save that follows sends only the paragraph limit, yet the
  // guidance from the failed call must appear in the file with it.
  ASSERT_EQ(::chmod(settings_path().c_str(), 0644), 0);
  save(R"({"key":"website.maxParagraphWords","value":80,"scope":"global"})");
  EXPECT_EQ(to_compact_json(*load_settings(settings_path())),
            R"({"global":{"website.maxH1Words":12,"website.maxParagraphWords":80,)"
            R"("writing.guidance":"Be brief."},"projects":{},"version":1})");
}

TEST_F(SetSettingTest, SettingsFolderThatCannotBeCreatedFailsWithTheSystemText) {
  // A regular file takes the name of the settings folder, so creating the folder fails with the
  // system's "File exists".
  write_bytes(folder_ / "data", "a file where the settings folder belongs");
  EXPECT_EQ(call(R"({"key":"website.maxH1Words","value":12,"scope":"global"})"),
            "failure: File exists (os error 17)");
  // As with a read-only file, the change stays in memory although the save failed.
  EXPECT_EQ(to_compact_json(document().at("global")), R"({"website.maxH1Words":12})");
}

// A save whose text would exceed the load limit would lock the user out of
// every later start: it is refused and the call's change is undone.
class SetSettingSizeLimitTest : public SetSettingTest {
 protected:
  // Starts from a file holding `document` padded with a top-level text
  // member so that, after `arguments` are applied, the saved text is exactly
  // `size` bytes. The padding is measured with a real call.
  void pad_for(SettingsDocument document, const std::string& arguments, std::size_t size) {
    // Added empty before measuring, so that the member's name, quotes, indentation and comma are
    // already part of the measured size.
    document["padding"] = "";
    start_from(document);
    save(arguments);
    // The measured text includes the effect of the call. For an empty document and
    // website.maxH1Words set to 12 it is 102 bytes, so a target of 1048576 needs 1048474 padding
    // characters.
    const std::size_t unpadded = read_bytes(settings_path())->size();
    ASSERT_LT(unpadded, size);
    // Each 'x' takes one byte in the file, since it needs no escaping. The subtraction relies on
    // the assertion above: a larger measured size would wrap around.
    document["padding"] = std::string(size - unpadded, 'x');
    // Starts afresh from the padded document, which drops the trial change; the test then makes
    // the real call itself.
    start_from(document);
  }
};

TEST_F(SetSettingSizeLimitTest, ExactlyOneMebibyteIsWrittenAndLoadsAgain) {
  const std::string arguments = R"({"key":"website.maxH1Words","value":12,"scope":"global"})";
  // 1048576 is 1024 × 1024. The limit is inclusive, so this size must be saved and also accepted
  // by the next load.
  pad_for(empty_settings_document(), arguments, 1048576);
  save(arguments);
  EXPECT_EQ(std::filesystem::file_size(settings_path()), 1048576u);
  Result<SettingsDocument> loaded = load_settings(settings_path());
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(*loaded, document());
}

TEST_F(SetSettingSizeLimitTest, OneByteMoreIsRefusedAndTheChangeUndone) {
  struct Case {
    const char* name;
    const char* arguments;
    const char* stored_global;              // the `global` object before the call
    std::optional<JsonValue> stored_project;  // the site's member before the call
  };
  // The rows differ in what the undo has to restore: a key that was absent, an old value, a
  // missing project member, or the number 7 where the call had put an object. Clearing also
  // counts, because it adds an empty object for a new project and so makes the text longer.
  const Case cases[] = {
      {"new global key", R"({"key":"website.maxH1Words","value":12,"scope":"global"})", "{}",
       std::nullopt},
      {"replaced global value",
       R"({"key":"writing.guidance","value":"A much longer guidance text.","scope":"global"})",
       R"({"writing.guidance":"Short."})", std::nullopt},
      {"new project member",
       R"({"key":"website.maxH1Words","value":12,"scope":"project","projectPath":"site"})",
       "{}", std::nullopt},
      {"project member added by clearing",
       R"({"key":"website.maxH1Words","value":null,"scope":"project","projectPath":"site"})",
       "{}", std::nullopt},
      {"project member that was not an object",
       R"({"key":"website.maxH1Words","value":12,"scope":"project","projectPath":"site"})",
       "{}", JsonValue(7)},
      {"replaced project value",
       R"({"key":"website.maxH1Words","value":80,"scope":"project","projectPath":"site"})",
       "{}", json(R"({"website.maxH1Words":1,"writing.guidance":"x"})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsDocument stored = empty_settings_document();
    stored["global"] = json(c.stored_global);
    if (c.stored_project) stored["projects"][site_key()] = *c.stored_project;
    // The padded file has to load before the call, so each call must lengthen the text by at least
    // one byte. Replacing 1 with 80 adds exactly one: the file starts at 1048576 bytes, which is
    // still allowed.
    pad_for(stored, c.arguments, 1048577);
    // A copy, since document() returns a reference into the store that the call is about to
    // change.
    const SettingsDocument before = document();
    const std::optional<std::string> previous = settings_text();

    EXPECT_EQ(call(c.arguments), "failure: Settings file exceeds 1 MiB");
    EXPECT_EQ(document(), before);
    // Compares the raw bytes, so even a rewrite of the same document in another form would be
    // noticed.
    EXPECT_EQ(settings_text(), previous);
    EXPECT_EQ(test_support::folder_listing(folder_ / "data"), "settings.json\nsettings.json.lock\n");
  }
}

}  // namespace
}  // namespace vs
