/*
 * Covers loading and serializing the settings document. The load tests write bytes to a file in a
 * scoped temporary folder, load it and compare either the compact JSON of the result or the exact
 * error text. The serializer tests build documents in memory and compare the pretty text. The last
 * test joins both directions: it loads, writes, loads again and expects the same document and the
 * same bytes.
 */
#include "settings/settings_file.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/unit/settings/json_text.h"
#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::json;
using test_support::read_bytes;
using test_support::ScopedTempFolder;
using test_support::write_bytes;

// The members are in alphabetical order, the order in which documents are written. The text is 39
// bytes long, which the column numbers in the error cases depend on.
constexpr std::string_view kCompactEmpty = R"({"global":{},"projects":{},"version":1})";

// `{"global":{},"padding":"xx…x","projects":{},"version":1}` of exactly `size` bytes.
std::string padded_document_text(std::size_t size) {
  // The frame is 52 bytes, so a size of 1048576 takes 1048524 padding characters. A size below 52
  // would make the subtraction wrap around.
  const std::string frame = R"({"global":{},"padding":"","projects":{},"version":1})";
  std::string text = frame;
  // The search finds the opening quote of the empty padding value, the one place with two quotes
  // and a comma; adding 1 inserts between the quotes.
  text.insert(frame.find(R"("",)") + 1, std::string(size - frame.size(), 'x'));
  return text;
}

class LoadSettingsTest : public ::testing::Test {
 protected:
  Result<SettingsDocument> load_text(std::string_view bytes) {
    // Truncates the file, so each case replaces the bytes of the one before.
    write_bytes(path(), bytes);
    return load_settings(path());
  }
  platform::NativePath path() const { return folder_ / "settings.json"; }

  ScopedTempFolder folder_;
};

TEST_F(LoadSettingsTest, MissingFileGivesTheEmptyDocumentAndCreatesNothing) {
  // Here the parent folders are missing too, which must count as a missing file and not as an
  // error.
  const platform::NativePath in_missing_folder = folder_ / "Velmora" / "Settings" / "settings.json";
  for (const platform::NativePath& missing : {path(), in_missing_folder}) {
    SCOPED_TRACE(missing.string());
    Result<SettingsDocument> loaded = load_settings(missing);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(to_compact_json(*loaded), kCompactEmpty);
  }
  // One look after both loads is enough: an empty listing rules out a settings file, a lock file
  // and a created Velmora folder.
  EXPECT_EQ(test_support::folder_listing(folder_.path()), "");
}

TEST_F(LoadSettingsTest, AcceptsWhatTheFormatAllows) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string compact;  // the loaded document, written compactly
  };
  // Serves as input and as expected output, since it is already compact and in alphabetical order.
  const std::string exactly_limit = padded_document_text(1048576);
  const Case cases[] = {
      {"compact empty document", std::string(kCompactEmpty), std::string(kCompactEmpty)},
      {"followed by blanks and a line feed", std::string(kCompactEmpty) + " \t\r\n  \n",
       std::string(kCompactEmpty)},
      {"blanks before the document", "\n\t " + std::string(kCompactEmpty),
       std::string(kCompactEmpty)},
      {"exactly 1 MiB", exactly_limit, exactly_limit},
      {"unknown members and values of any type are held",
       R"({"extra":[1,2.5,"x",{"a":null}],"global":{"custom.key":true,"website.maxH1Words":"12"},)"
       R"("projects":{"/p":5,"/q":{"writing.guidance":"Be brief."}},"version":1,"zzz":null})",
       R"({"extra":[1,2.5,"x",{"a":null}],"global":{"custom.key":true,"website.maxH1Words":"12"},)"
       R"("projects":{"/p":5,"/q":{"writing.guidance":"Be brief."}},"version":1,"zzz":null})"},
      {"members in any order", R"({"version":1,"projects":{},"global":{}})",
       std::string(kCompactEmpty)},
  };
  // Guards the helper: with a shorter text, the limit case would pass without testing the limit.
  ASSERT_EQ(exactly_limit.size(), 1048576u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<SettingsDocument> loaded = load_text(c.bytes);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(to_compact_json(*loaded), c.compact);
  }
}

TEST_F(LoadSettingsTest, RejectsWithTheExactMessage) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const std::string unsupported = "Unsupported settings file format";
  const std::string too_large = "Settings file exceeds 1 MiB";
  // The run of '{' is not valid JSON but still gets the size message, so the size is checked
  // before parsing. In the trailing text case the document fills columns 1 to 39, which puts the
  // "x" at column 40. The version has to be the integer 1: 1.0 and 1e0 have the same numeric value
  // and are still refused.
  const Case cases[] = {
      {"1 MiB + 1 of a valid document", padded_document_text(1048577), too_large},
      {"1 MiB + 1 of anything", std::string(1048577, '{'), too_large},
      {"byte-order mark", "\xEF\xBB\xBF" + std::string(kCompactEmpty),
       "Invalid settings file: byte order mark at line 1 column 1"},
      {"two objects", std::string(kCompactEmpty) + "\n{}",
       "Invalid settings file: trailing characters at line 2 column 1"},
      {"trailing text on the same line", std::string(kCompactEmpty) + "x",
       "Invalid settings file: trailing characters at line 1 column 40"},
      {"version 1.0", R"({"global":{},"projects":{},"version":1.0})", unsupported},
      {"version 2", R"({"global":{},"projects":{},"version":2})", unsupported},
      {"version text", R"({"global":{},"projects":{},"version":"1"})", unsupported},
      {"version -1", R"({"global":{},"projects":{},"version":-1})", unsupported},
      {"version 1e0", R"({"global":{},"projects":{},"version":1e0})", unsupported},
      {"version missing", R"({"global":{},"projects":{}})", unsupported},
      {"root array", "[]", unsupported},
      {"root text", R"("settings")", unsupported},
      {"global array", R"({"global":[],"projects":{},"version":1})", unsupported},
      {"global missing", R"({"projects":{},"version":1})", unsupported},
      {"projects null", R"({"global":{},"projects":null,"version":1})", unsupported},
      {"projects missing", R"({"global":{},"version":1})", unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<SettingsDocument> loaded = load_text(c.bytes);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.message(), c.message);
  }
}

// Where the reader's description is its own business, the load passes it on
// unchanged after the fixed prefix.
TEST_F(LoadSettingsTest, InvalidJsonCarriesTheReadersDescription) {
  const char* const inputs[] = {"", " \t\r\n ", "{", R"({"global":{},)", "{'a':1}"};
  for (const char* input : inputs) {
    SCOPED_TRACE(testing::Message() << "input: \"" << input << "\"");
    // Asks the parser itself for the expected description, so the test does not pin its wording.
    // The assertion after it makes sure that the input really is invalid.
    Result<JsonValue> parsed = parse_json(input);
    ASSERT_FALSE(parsed.ok());
    Result<SettingsDocument> loaded = load_text(input);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.message(), "Invalid settings file: " + parsed.message());
  }
}

TEST(SerializeSettingsTest, WritesThePrettyFormWithOneFinalLineFeed) {
  SettingsDocument document = empty_settings_document();
  // Assigning through missing members creates the objects on the way. The members are set out of
  // order on purpose of the comparison: the output must be alphabetical. The key is
  // \\?\C:\work\site; JSON doubles each backslash, and the C++ literal below doubles them again,
  // so the leading two appear as eight.
  document["projects"]["\\\\?\\C:\\work\\site"]["website.maxParagraphWords"] = 80;
  document["global"]["writing.blockedTerms"] = JsonValue::array({"synergy"});
  document["global"]["website.maxH1Words"] = 12;
  const std::string expected =
      "{\n"
      "  \"global\": {\n"
      "    \"website.maxH1Words\": 12,\n"
      "    \"writing.blockedTerms\": [\n"
      "      \"synergy\"\n"
      "    ]\n"
      "  },\n"
      "  \"projects\": {\n"
      "    \"\\\\\\\\?\\\\C:\\\\work\\\\site\": {\n"
      "      \"website.maxParagraphWords\": 80\n"
      "    }\n"
      "  },\n"
      "  \"version\": 1\n"
      "}\n";
  EXPECT_EQ(serialize_settings(document), expected);
  // Empty objects stay on one line as {}, without a line break inside.
  EXPECT_EQ(serialize_settings(empty_settings_document()),
            "{\n  \"global\": {},\n  \"projects\": {},\n  \"version\": 1\n}\n");
}

TEST(SerializeSettingsTest, WritesTextUnescapedExceptQuotesBackslashesAndControls) {
  SettingsDocument document = empty_settings_document();
  document["global"]["writing.guidance"] = "\"/\\\b\f\n\r\t\x01\x1f\x7f é 😀";
  document["extra"] = JsonValue::array();
  document["ratio"] = 0.5;
  EXPECT_EQ(serialize_settings(document),
            "{\n"
            "  \"extra\": [],\n"
            "  \"global\": {\n"
            "    \"writing.guidance\": \"\\\"/\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é 😀\"\n"
            "  },\n"
            "  \"projects\": {},\n"
            "  \"ratio\": 0.5,\n"
            "  \"version\": 1\n"
            "}\n");
}

// What was loaded is written back, unknown members included, and a second
// round gives the same bytes.
TEST_F(LoadSettingsTest, SaveAndLoadRoundTripsByteForByte) {
  // The accented letter is escaped here but is written back as plain UTF-8, so the first output
  // differs from this text at that point. 12.0 must not turn into 12, and the project held as 5
  // must survive.
  const std::string text =
      "{\n"
      "  \"extra\": {\n"
      "    \"n\": [\n"
      "      1,\n"
      "      -2,\n"
      "      2.5,\n"
      "      12.0,\n"
      "      true,\n"
      "      null\n"
      "    ]\n"
      "  },\n"
      "  \"global\": {\n"
      "    \"custom.key\": \"caf\\u00e9 \\u0007\",\n"
      "    \"writing.guidance\": \"Short.\"\n"
      "  },\n"
      "  \"projects\": {\n"
      "    \"/srv/site\": 5\n"
      "  },\n"
      "  \"version\": 1\n"
      "}\n";
  Result<SettingsDocument> first = load_text(text);
  ASSERT_TRUE(first.ok()) << first.message();
  // From this text on, the bytes have to be stable: it is loaded again below and must serialize to
  // itself.
  const std::string written = serialize_settings(*first);
  EXPECT_EQ(written,
            "{\n"
            "  \"extra\": {\n"
            "    \"n\": [\n"
            "      1,\n"
            "      -2,\n"
            "      2.5,\n"
            "      12.0,\n"
            "      true,\n"
            "      null\n"
            "    ]\n"
            "  },\n"
            "  \"global\": {\n"
            "    \"custom.key\": \"café \\u0007\",\n"
            "    \"writing.guidance\": \"Short.\"\n"
            "  },\n"
            "  \"projects\": {\n"
            "    \"/srv/site\": 5\n"
            "  },\n"
            "  \"version\": 1\n"
            "}\n");
  Result<SettingsDocument> second = load_text(written);
  ASSERT_TRUE(second.ok()) << second.message();
  // Equal documents alone would not show a change in formatting, so the bytes are compared as
  // well.
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(serialize_settings(*second), written);
}

}  // namespace
}  // namespace vs
