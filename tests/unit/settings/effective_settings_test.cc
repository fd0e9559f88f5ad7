/*
 * Checks how global and project settings combine, first through effective_settings and then
 * through get_settings, which reports both levels, their combination and the storage path. The
 * fixture builds real folders and keys the project members with resolve_project_folder, the
 * function whose failure messages the tests expect back. Results are compared as compact JSON
 * text, in which object keys are sorted.
 */
#include "settings/effective_settings.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "settings/project_folder.h"
#include "tests/unit/settings/json_text.h"
#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::json;
using test_support::ScopedCurrentFolder;
using test_support::ScopedTempFolder;
using test_support::write_bytes;

// Folders root/site, root/other, root/plain (no member) and the file
// root/page.html; the current folder is root. The document holds members
// for site and other, keyed by their resolved keys.
class EffectiveSettingsTest : public ::testing::Test {
 protected:
  // The current folder is already set when this body runs, so the bare names resolve inside the
  // test folder. The folders must be created before key_of is called, because a missing folder
  // does not resolve.
  EffectiveSettingsTest() {
    for (const char* name : {"site", "other", "plain"}) {
      std::filesystem::create_directory(folder_ / name);
    }
    write_bytes(folder_ / "page.html", "<p>x</p>");
    document_ = empty_settings_document();
    document_["global"] = json(R"({"website.maxH1Words":12,"writing.blockedTerms":["a","b"],)"
                               R"("custom.key":[1]})");
    document_["projects"][key_of("site")] =
        json(R"({"website.maxParagraphWords":80,"writing.blockedTerms":["c"],"odd":"x"})");
    // Not an object on purpose: it adds nothing to the effective settings, yet get_settings still
    // shows it as the project value.
    document_["projects"][key_of("other")] = 5;
  }
  // Uses EXPECT_TRUE because ASSERT_TRUE returns without a value and so does not compile in a
  // function that returns a string.
  std::string key_of(const char* name) const {
    Result<ProjectFolder> folder = resolve_project_folder(name);
    EXPECT_TRUE(folder.ok()) << name;
    return folder.ok() ? folder->key : std::string();
  }

  // The order of these members matters: current_ takes its path from folder_, and being declared
  // later it is destroyed first, before the folder goes.
  ScopedTempFolder folder_;
  ScopedCurrentFolder current_{folder_.path()};
  SettingsDocument document_;
};

// A project value replaces the global one whole, lists included: ["a","b"] and ["c"] give ["c"],
// not all three. Keys found on one level only are kept.
TEST_F(EffectiveSettingsTest, ProjectValuesWinPerKey) {
  struct Case {
    const char* project_path;  // nullptr: no project
    std::string effective;
  };
  // custom.key comes first here though the constructor lists it last, because the output is sorted
  // by key.
  const std::string global =
      R"({"custom.key":[1],"website.maxH1Words":12,"writing.blockedTerms":["a","b"]})";
  const Case cases[] = {
      {nullptr, global},
      {"site",
       R"({"custom.key":[1],"odd":"x","website.maxH1Words":12,"website.maxParagraphWords":80,)"
       R"("writing.blockedTerms":["c"]})"},
      {"./site/", R"({"custom.key":[1],"odd":"x","website.maxH1Words":12,)"
                  R"("website.maxParagraphWords":80,"writing.blockedTerms":["c"]})"},
      {"other", global},  // the member is not an object
      {"plain", global},  // no member for the folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project_path == nullptr ? "no project" : c.project_path);
    // Holds the text that the pointer below refers to. No project is passed as a null pointer, not
    // as an empty string, which would be looked up as a path.
    std::string path_text = c.project_path == nullptr ? "" : c.project_path;
    Result<JsonValue> effective =
        effective_settings(document_, c.project_path == nullptr ? nullptr : &path_text);
    ASSERT_TRUE(effective.ok()) << effective.message();
    EXPECT_EQ(to_compact_json(*effective), c.effective);
  }
}

// The empty path fails like a missing folder and does not fall back to the global settings.
TEST_F(EffectiveSettingsTest, UnresolvableProjectFails) {
  struct Case {
    std::string project_path;
    std::string message;
  };
  const Case cases[] = {
      {"missing", "Project folder not found"},
      {"", "Project folder not found"},
      {"page.html", "Choose a project folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("projectPath: " + c.project_path);
    Result<JsonValue> effective = effective_settings(document_, &c.project_path);
    ASSERT_FALSE(effective.ok());
    EXPECT_EQ(effective.message(), c.message);
  }
}

TEST_F(EffectiveSettingsTest, EmptyGlobalGivesAnEmptyObject) {
  Result<JsonValue> effective = effective_settings(empty_settings_document(), nullptr);
  ASSERT_TRUE(effective.ok()) << effective.message();
  EXPECT_EQ(to_compact_json(*effective), "{}");
}

// storagePath depends on the environment; its exact text is checked by the
// POSIX tests, which set the environment.
std::string storage_path_json() {
  // Going through JsonValue quotes and escapes the path, so the result can be joined into the
  // expected text as it is.
  return to_compact_json(JsonValue(platform::path_to_text(settings_file_path())));
}

TEST_F(EffectiveSettingsTest, GetSettingsShowsBothLevelsAndTheirCombination) {
  const std::string global =
      R"({"custom.key":[1],"website.maxH1Words":12,"writing.blockedTerms":["a","b"]})";
  // The expected result when no project applies: effective equals global and project is null.
  const std::string no_project = R"({"effective":)" + global + R"(,"global":)" + global +
                                 R"(,"localOnly":true,"project":null,"storagePath":)" +
                                 storage_path_json() + "}";
  struct Case {
    const char* arguments;
    std::string result;
  };
  // Arguments that are not an object, or a projectPath that is not a string, count as no project
  // and are no error. Unknown members such as "other" are ignored. A folder without a member also
  // reports project as null, while the number 5 is shown as stored.
  const Case cases[] = {
      {"null", no_project},
      {"{}", no_project},
      {"[]", no_project},
      {R"("site")", no_project},
      {R"([{"projectPath":"site"}])", no_project},
      {R"({"projectPath":null})", no_project},
      {R"({"projectPath":5})", no_project},
      {R"({"projectPath":{"path":"site"}})", no_project},
      {R"({"projectPath":"site","other":1})",
       R"({"effective":{"custom.key":[1],"odd":"x","website.maxH1Words":12,)"
       R"("website.maxParagraphWords":80,"writing.blockedTerms":["c"]},"global":)" +
           global +
           R"(,"localOnly":true,"project":{"odd":"x","website.maxParagraphWords":80,)"
           R"("writing.blockedTerms":["c"]},"storagePath":)" +
           storage_path_json() + "}"},
      {R"({"projectPath":"other"})", R"({"effective":)" + global + R"(,"global":)" + global +
                                         R"(,"localOnly":true,"project":5,"storagePath":)" +
                                         storage_path_json() + "}"},
      {R"({"projectPath":"plain"})", no_project},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "arguments: " << c.arguments);
    // A copy to compare with afterwards, since reading the settings must not change the document.
    const SettingsDocument before = document_;
    ToolOutcome outcome = get_settings(document_, json(c.arguments));
    ASSERT_TRUE(outcome.ok()) << outcome.message();
    EXPECT_EQ(to_compact_json(*outcome), c.result);
    EXPECT_EQ(document_, before);
  }
}

TEST_F(EffectiveSettingsTest, GetSettingsFailsWithTheResolutionMessage) {
  struct Case {
    const char* arguments;
    std::string message;
  };
  // The empty string is still a string, so it is resolved and fails, whereas null or 5 in the test
  // above means no project.
  const Case cases[] = {
      {R"({"projectPath":"missing"})", "Project folder not found"},
      {R"({"projectPath":""})", "Project folder not found"},
      {R"({"projectPath":"page.html"})", "Choose a project folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "arguments: " << c.arguments);
    ToolOutcome outcome = get_settings(document_, json(c.arguments));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.message(), c.message);
  }
}

}  // namespace
}  // namespace vs
