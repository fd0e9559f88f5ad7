/*
 * Exercises sync_agents_md, which puts a rendered settings section between two marker lines in a
 * project folder's AGENTS.md, on real files in a temporary folder. A test lays out a folder, calls
 * the sync as a preview or with apply set to true, then compares the result object or failure
 * message and what is on disk afterwards. The expected section text, result object and paths are
 * written out or computed by the helpers here, so they do not depend on the sync's own output.
 * Table-driven tests cover file shapes, arguments and the order of failures, and a seeded
 * generator then checks general rules on 300 made-up files.
 */
#include "agents/agents_sync.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "agents/managed_section.h"
#include "common/unicode.h"
#include "platform/platform.h"

namespace vs {
namespace {

namespace fs = std::filesystem;
using platform::NativePath;

// kSection, expected_result and several expected texts below spell the markers out again, so a
// change to a marker has to be made in those places too.
constexpr std::string_view kStart = "<!-- Velmora Settings: start -->";
constexpr std::string_view kEnd = "<!-- Velmora Settings: end -->";

// The section for kDocument's global settings.
const std::string kSection =
    "<!-- Velmora Settings: start -->\n"
    "## Working preferences\n"
    "\n"
    "- Writing guidance: Short sentences.\n"
    "- In static website HTML, keep each H1 at or below 8 words.\n"
    "\n"
    "Before publishing a static site, run the Settings copy check on its built HTML. "
    "Current user instructions take precedence over this section.\n"
    "<!-- Velmora Settings: end -->";
// The guidance value ends in a line feed (the JSON escape \n inside a raw string), yet kSection
// shows "Short sentences." followed directly by the next list item. Rendering must therefore drop
// trailing white space from guidance.
constexpr std::string_view kDocument =
    R"({"version":1,"global":{"writing.guidance":"Short sentences.\n","website.maxH1Words":8},
        "projects":{}})";

// The native build names things with "/"; the Windows build with "\" and
// reports other OS error texts.
bool posix_build() {
  // The build is recognised at run time by the separator join_path puts in, so expectations follow
  // the platform layer that is really linked in, not a preprocessor symbol.
  NativePath joined = platform::join_path(platform::path_from_text("a"),
                                          platform::path_from_text("b"));
  return platform::path_to_text(joined) == "a/b";
}

// A fresh folder under the system's temporary folder, removed with all it holds.
class ScopedTempDir {
 public:
  // The process id keeps test programs that run side by side apart, and the counter keeps the
  // folders of one process apart.
  ScopedTempDir() {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("vs-agents-" + std::to_string(platform::process_id()) + "-" +
             std::to_string(++counter));
    // A folder left by an earlier process that had the same id would put stray entries into the
    // directory listings the tests compare. Removing a path that does not exist is not an error.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // The error_code overload is used because an exception leaving a destructor would end the whole
  // test program.
  ~ScopedTempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Two copies would share one folder, and the first to be destroyed would remove it under the
  // other.
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps "\r\n" and "\n" as given on Windows, which the exact byte comparisons need. A
// failed ASSERT_TRUE returns from this helper alone: the calling test goes on with the failure
// recorded.
void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// The file's bytes, or nullopt when it is not a readable regular file.
std::optional<std::string> read_bytes(const fs::path& path) {
  // symlink_status does not follow links, so a link gives nullopt even when it points to a regular
  // file, and so does a missing path. Comparing the result with a string therefore also checks
  // that the entry is a real file.
  if (!fs::is_regular_file(fs::symlink_status(path))) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The order of directory_iterator is unspecified, so the names are sorted to make lists and
// snapshots comparable. The listing is of the top level and does not descend into folders.
std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A function that returns a value cannot use ASSERT_TRUE, so text that does not parse records a
// failure and yields a default JsonValue, which keeps the caller from reading a failed Result.
JsonValue parsed(std::string_view text) {
  Result<JsonValue> value = parse_json(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : JsonValue();
}

// A null apply leaves the key out altogether. A test that wants to send an explicit JSON null has
// to set the key afterwards, as OnlyTheBooleanTrueApplies does.
JsonValue sync_arguments(const fs::path& folder, JsonValue apply) {
  JsonValue arguments = {{"projectPath", platform::path_to_text(folder)}};
  if (!apply.is_null()) arguments["apply"] = std::move(apply);
  return arguments;
}

// The key a project folder has: its canonical path as text, found by the
// platform layer rather than by the resolution that the sync itself uses.
std::string folder_key(const fs::path& folder) {
  const auto canonical = platform::canonical_path(folder);
  EXPECT_TRUE(canonical.ok()) << folder;
  return canonical.ok() ? platform::path_to_text(canonical.value()) : std::string();
}

// The separator is added as text because folder_key already returns text. For a folder whose name
// is not UTF-8, that text could not be turned back into the same path.
std::string agents_path_text(const fs::path& folder) {
  return folder_key(folder) + (posix_build() ? "/" : "\\") + "AGENTS.md";
}

// The whole result object as compact JSON, for kDocument's section.
std::string expected_result(const fs::path& folder, bool applied, bool would_change) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  // Comparing one string also catches a missing, extra or reordered key; the keys stand in
  // alphabetical order. The path goes through to_compact_json so that Windows backslashes are
  // escaped as they are in the real output.
  return std::string("{\"applied\":") + flag(applied) +
         ",\"managedSection\":\"<!-- Velmora Settings: start -->\\n## Working preferences\\n\\n"
         "- Writing guidance: Short sentences.\\n"
         "- In static website HTML, keep each H1 at or below 8 words.\\n\\n"
         "Before publishing a static site, run the Settings copy check on its built HTML. "
         "Current user instructions take precedence over this section.\\n"
         "<!-- Velmora Settings: end -->\""
         ",\"note\":\"Only the marked Settings section is managed. Preview is the default; "
         "apply=true writes the file.\""
         ",\"path\":" +
         to_compact_json(JsonValue(agents_path_text(folder))) +
         ",\"wouldChange\":" + flag(would_change) + "}";
}

// Compares an OS error text whole on the native build and by its
// " (os error N)" tail on Windows, whose texts vary between hosts.
void expect_os_error(const std::string& message, std::string_view posix_text,
                     std::string_view windows_tail, const std::string& context) {
  if (posix_build()) {
    EXPECT_EQ(message, posix_text) << context;
  } else {
    EXPECT_TRUE(message.ends_with(windows_tail)) << context << ": " << message;
  }
}

// GoogleTest builds a new fixture for each test, so a test may edit document_ or fill temp_ freely
// without affecting another one.
class AgentsSyncTest : public testing::Test {
 protected:
  fs::path make_project(const std::string& name) {
    fs::path folder = temp_.path() / name;
    fs::create_directories(folder);
    return folder;
  }

  ToolOutcome sync(const fs::path& folder, JsonValue apply) {
    return sync_agents_md(document_, sync_arguments(folder, std::move(apply)));
  }

  ScopedTempDir temp_;
  SettingsDocument document_ = parsed(kDocument);
};

enum class Shape { kNone, kFile, kFolder, kLinkToFile };

struct FileCase {
  std::string name;
  Shape shape;
  std::string content;  // of AGENTS.md, or of the file the link points to
  std::string outcome;  // the new file text, or the failure message
  // Decides how outcome is read: as the expected file text when false, as the expected failure
  // message when true.
  bool fails = false;
  std::string windows_tail = "";  // set when the failure is an OS error text
};

// Without markers, trailing white space is cut and a blank line, the section and a line feed
// follow: "# Project\r\n\r\nText.\r\n" becomes "# Project\r\n\r\nText.\n\n", the section and "\n".
// A file of blank lines trims to nothing but still gets the two line feeds; a file of zero bytes
// does not. With one start marker followed by one end marker, the markers and the text between
// them are replaced and the rest stays byte for byte.
std::vector<FileCase> file_cases() {
  const std::string s = kSection;
  const std::string start(kStart);
  const std::string end(kEnd);
  const std::string malformed = "AGENTS.md has malformed Settings markers";
  // 1048576 bytes is the largest file accepted. The "exactly 1 MiB" case swaps one letter for a
  // line feed to stay at that size, and its result is longer than the limit, so the limit holds
  // for the file read and not for the text written. The case that is both too long and not UTF-8
  // shows that size is checked first.
  const std::string mib(1048576, 'a');
  return {
      {"no file", Shape::kNone, "", s + "\n"},
      {"empty file", Shape::kFile, "", s + "\n"},
      {"only blank lines", Shape::kFile, "\n\n \t\r\n\n", "\n\n" + s + "\n"},
      {"heading without final line feed", Shape::kFile, "# Project", "# Project\n\n" + s + "\n"},
      {"heading with its line feed", Shape::kFile, "# Project\n", "# Project\n\n" + s + "\n"},
      {"trailing blanks of every kind", Shape::kFile, "# Project\n\nText.\n\n  \n\t\r\n \u3000\u0085",
       "# Project\n\nText.\n\n" + s + "\n"},
      {"CRLF file", Shape::kFile, "# Project\r\n\r\nText.\r\n",
       "# Project\r\n\r\nText.\n\n" + s + "\n"},
      {"markers mid-line with text around them", Shape::kFile,
       "Intro\r\nbefore " + start + "old\nblock" + end + " after\r\nTail",
       "Intro\r\nbefore " + s + " after\r\nTail"},
      {"markers inside a code block", Shape::kFile, "```\n" + start + "\n" + end + "\n```\n",
       "```\n" + s + "\n```\n"},
      {"empty marked block", Shape::kFile, "A" + start + end + "B", "A" + s + "B"},
      {"already in step", Shape::kFile, "# P\n\n" + s + "\n", "# P\n\n" + s + "\n"},
      {"start marker alone", Shape::kFile, "x\n" + start + "\n", malformed, true},
      {"end marker alone", Shape::kFile, "x\n" + end + "\n", malformed, true},
      {"two sections", Shape::kFile, start + end + "\n" + start + end, malformed, true},
      {"two starts one end", Shape::kFile, start + start + end, malformed, true},
      {"end before start", Shape::kFile, end + "\n" + start + "\n", "AGENTS.md markers are reversed",
       true},
      {"markers in other case and spacing", Shape::kFile,
       "<!-- velmora settings: start -->\n<!--Velmora Settings: end-->\n"
       "<!-- Velmora Settings:  start -->\n",
       "<!-- velmora settings: start -->\n<!--Velmora Settings: end-->\n"
       "<!-- Velmora Settings:  start -->\n\n" +
           s + "\n"},
      {"exactly 1 MiB", Shape::kFile, mib.substr(1) + "\n", mib.substr(1) + "\n\n" + s + "\n"},
      {"one byte over 1 MiB", Shape::kFile, mib + "a", "AGENTS.md exceeds 1 MiB", true},
      {"over 1 MiB and not UTF-8", Shape::kFile, mib + "\xff", "AGENTS.md exceeds 1 MiB", true},
      {"not UTF-8", Shape::kFile, "# Caf\xe9\n", "stream did not contain valid UTF-8", true},
      {"folder named AGENTS.md", Shape::kFolder, "", "Is a directory (os error 21)", true,
       " (os error 5)"},
      {"AGENTS.md a link to a file", Shape::kLinkToFile, "secret\n",
       "Too many levels of symbolic links (os error 40)", true, " (os error 1920)"},
  };
}

// Lays out the case; false when this system cannot create the shape.
bool lay_out(const FileCase& c, const fs::path& folder) {
  fs::path agents = folder / "AGENTS.md";
  switch (c.shape) {
    case Shape::kNone:
      return true;
    case Shape::kFile:
      write_bytes(agents, c.content);
      return true;
    case Shape::kFolder:
      fs::create_directory(agents);
      return true;
    case Shape::kLinkToFile: {
      // The target lies in the same folder so that the snapshot includes its content: a write that
      // went through the link would show up there.
      write_bytes(folder / "target.md", c.content);
      // With the error_code overload, a system that refuses links makes lay_out return false
      // instead of throwing. The relative target is resolved from the folder that holds the link.
      std::error_code error;
      fs::create_symlink("target.md", agents, error);
      return !error;
    }
  }
  // Each enumerator returns inside the switch, so this is reached just for a value outside the
  // enumeration.
  return false;
}

// What is left of the case's files, so a failed or previewing call can be
// shown to have changed nothing.
std::string snapshot(const fs::path& folder) {
  // One line per entry, with links shown by their target and not followed. The link case gives
  // "AGENTS.md -> target.md", then "target.md: secret" with the file's own line feed kept; a
  // folder gives "AGENTS.md/".
  std::string text;
  for (const std::string& name : entry_names(folder)) {
    fs::path path = folder / name;
    text += name;
    if (fs::is_symlink(path)) text += " -> " + fs::read_symlink(path).string();
    if (fs::is_directory(fs::symlink_status(path))) text += "/";
    std::optional<std::string> bytes = read_bytes(path);
    if (bytes) text += ": " + *bytes;
    text += "\n";
  }
  return text;
}

TEST_F(AgentsSyncTest, ExistingFilesInPreviewAndApply) {
  std::vector<FileCase> cases = file_cases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FileCase& c = cases[i];
    for (bool apply : {false, true}) {
      std::string context = c.name + (apply ? " (apply)" : " (preview)");
      // Preview and apply get separate folders, such as "3-preview" and "3-apply", so neither run
      // sees files left by the other.
      fs::path folder = make_project(std::to_string(i) + (apply ? "-apply" : "-preview"));
      // Under Wine a link reports success and creates nothing, so link
      // cases are shown on the native build only.
      if (c.shape == Shape::kLinkToFile && !posix_build()) continue;
      ASSERT_TRUE(lay_out(c, folder)) << context << ": cannot create this shape";
      std::string before = snapshot(folder);
      ToolOutcome outcome = sync(folder, apply);

      if (c.fails) {
        ASSERT_FALSE(outcome.ok()) << context;
        if (c.windows_tail.empty()) {
          EXPECT_EQ(outcome.message(), c.outcome) << context;
        } else {
          expect_os_error(outcome.message(), c.outcome, c.windows_tail, context);
        }
        // Checked in both modes: a failure with apply set must leave the same entries, links and
        // bytes as before the call.
        EXPECT_EQ(snapshot(folder), before) << context;
        continue;
      }
      ASSERT_TRUE(outcome.ok()) << context << ": " << outcome.message();
      // The "already in step" case has equal texts, so wouldChange is false, and applied must then
      // be false even though apply was requested.
      bool would_change = c.shape == Shape::kNone || c.content != c.outcome;
      EXPECT_EQ(to_compact_json(*outcome), expected_result(folder, apply && would_change,
                                                           would_change))
          << context;
      if (apply) {
        EXPECT_EQ(read_bytes(folder / "AGENTS.md"), c.outcome) << context;
        // AGENTS.md must be the sole entry, so a temporary file left beside it by the write would
        // fail here.
        EXPECT_EQ(entry_names(folder), std::vector<std::string>{"AGENTS.md"}) << context;
      } else {
        EXPECT_EQ(snapshot(folder), before) << context;
      }
    }
  }
}

TEST_F(AgentsSyncTest, OnlyTheBooleanTrueApplies) {
  // JSON texts of values that might be taken for true, or for an absent key, by a loose check. The
  // first one is the string "true", quotes included, and not the boolean.
  const char* values[] = {R"("true")", "1", "false", "null", "{}", "[true]"};
  int n = 0;
  for (const char* value : values) {
    fs::path folder = make_project("apply-" + std::to_string(++n));
    JsonValue arguments = sync_arguments(folder, nullptr);
    // Set after sync_arguments, which would drop a null; this way the key is present for the
    // "null" text as well.
    arguments["apply"] = parsed(value);
    ToolOutcome outcome = sync_agents_md(document_, arguments);
    ASSERT_TRUE(outcome.ok()) << value << ": " << outcome.message();
    // The folder is empty, so a change is due, and the result must report it as a preview:
    // wouldChange true, applied false.
    EXPECT_EQ(to_compact_json(*outcome), expected_result(folder, false, true)) << value;
    EXPECT_TRUE(entry_names(folder).empty()) << value;
  }
}

TEST_F(AgentsSyncTest, ArgumentAndFolderFailures) {
  fs::path file = temp_.path() / "plain.txt";
  write_bytes(file, "x");
  std::string missing = platform::path_to_text(temp_.path() / "missing");
  struct Case {
    JsonValue arguments;
    std::string message;
  };
  // Arguments that are not an object, and a projectPath that is absent, null or not a string, give
  // the same message. An empty string counts as given and fails later, as a folder that is not
  // found.
  const Case cases[] = {
      {JsonValue::array({platform::path_to_text(temp_.path())}), "projectPath is required"},
      {JsonValue(), "projectPath is required"},
      {JsonValue("/"), "projectPath is required"},
      {JsonValue::object(), "projectPath is required"},
      {{{"projectPath", 5}, {"apply", true}}, "projectPath is required"},
      {{{"projectPath", nullptr}}, "projectPath is required"},
      {{{"projectPath", missing}, {"apply", true}}, "Project folder not found"},
      {{{"projectPath", ""}}, "Project folder not found"},
      {{{"projectPath", platform::path_to_text(file)}, {"apply", true}}, "Choose a project folder"},
  };
  for (const Case& c : cases) {
    ToolOutcome outcome = sync_agents_md(document_, c.arguments);
    ASSERT_FALSE(outcome.ok()) << c.arguments.dump();
    EXPECT_EQ(outcome.message(), c.message) << c.arguments.dump();
  }
  // Several cases asked to apply, so this shows that neither the missing folder nor an AGENTS.md
  // was created on the way to the failure.
  EXPECT_EQ(entry_names(temp_.path()), std::vector<std::string>{"plain.txt"});
}

// Reading comes before rendering, and rendering before the markers.
TEST_F(AgentsSyncTest, FailuresComeInTheirOrder) {
  // With no global and no project values there is nothing to render, so the rendering step fails
  // for each file that gets past reading.
  SettingsDocument empty = parsed(R"({"version":1,"global":{},"projects":{}})");
  struct Case {
    std::string content;
    std::string message;
  };
  // Each file is paired with the empty settings, so at least two failures compete or rendering
  // alone fails. 1048577 bytes is one over the limit, and the byte C3 announces a two-byte
  // character that "(" does not complete. The lone start marker and the reversed pair would fail
  // on their markers if rendering did not come first.
  const Case cases[] = {
      {std::string(1048577, 'a'), "AGENTS.md exceeds 1 MiB"},
      {"\xc3(", "stream did not contain valid UTF-8"},
      {std::string(kStart), "No settings to put in AGENTS.md"},
      {std::string(kEnd) + std::string(kStart), "No settings to put in AGENTS.md"},
      {"# Project\n", "No settings to put in AGENTS.md"},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path folder = make_project("order-" + std::to_string(++n));
    write_bytes(folder / "AGENTS.md", c.content);
    ToolOutcome outcome = sync_agents_md(empty, sync_arguments(folder, true));
    ASSERT_FALSE(outcome.ok()) << c.message;
    EXPECT_EQ(outcome.message(), c.message);
    EXPECT_EQ(read_bytes(folder / "AGENTS.md"), c.content) << c.message;
  }
}

TEST_F(AgentsSyncTest, ProjectValuesOverrideGlobalOnes) {
  fs::path folder = make_project("site");
  // The merge goes value by value: the project's guidance replaces the global one, its paragraph
  // limit is added, and the H1 limit of 8 still comes from the global settings.
  document_["projects"][folder_key(folder)] =
      parsed(R"({"writing.guidance":"Project words.","website.maxParagraphWords":40})");
  // The folder spelled another way finds the same project.
  JsonValue arguments = {{"projectPath", platform::path_to_text(temp_.path() / "site" / ".." / "site")},
                         {"apply", true}};
  ToolOutcome outcome = sync_agents_md(document_, arguments);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  const std::string section =
      "<!-- Velmora Settings: start -->\n## Working preferences\n\n"
      "- Writing guidance: Project words.\n"
      "- In static website HTML, keep each H1 at or below 8 words.\n"
      "- In static website HTML, keep each paragraph at or below 40 words.\n\n"
      "Before publishing a static site, run the Settings copy check on its built HTML. "
      "Current user instructions take precedence over this section.\n"
      "<!-- Velmora Settings: end -->";
  EXPECT_EQ((*outcome)["managedSection"], section);
  EXPECT_EQ((*outcome)["path"], agents_path_text(folder));
  EXPECT_EQ(read_bytes(folder / "AGENTS.md"), section + "\n");
}

TEST_F(AgentsSyncTest, ChangedSettingsReplaceOnlyTheBlock) {
  fs::path folder = make_project("resync");
  write_bytes(folder / "AGENTS.md", "# Rules\r\n\r\nKeep this.\r\n");
  // The first sync appends the section and, in doing so, trims the final "\r\n" after "Keep
  // this."; the second finds the markers and replaces the block. The earlier "\r\n\r\n" is not at
  // the end of the text and survives both.
  ASSERT_TRUE(sync(folder, true).ok());
  document_["global"]["writing.guidance"] = "Longer sentences.";
  document_["global"].erase("website.maxH1Words");
  ToolOutcome outcome = sync(folder, true);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ((*outcome)["applied"], true);
  EXPECT_EQ(read_bytes(folder / "AGENTS.md"),
            "# Rules\r\n\r\nKeep this.\n\n"
            "<!-- Velmora Settings: start -->\n## Working preferences\n\n"
            "- Writing guidance: Longer sentences.\n\n"
            "Before publishing a static site, run the Settings copy check on its built HTML. "
            "Current user instructions take precedence over this section.\n"
            "<!-- Velmora Settings: end -->\n");
}

TEST_F(AgentsSyncTest, ApplyThatChangesNothingLeavesTheFileUntouched) {
  fs::path folder = make_project("steady");
  fs::path agents = folder / "AGENTS.md";
  write_bytes(agents, "# P\n\n" + kSection + "\n");
  // A time 400 days back differs plainly from the time a rewrite would leave, even on a file
  // system with coarse time stamps. Whole hours are taken from a time the file system itself
  // returned, which keeps its fraction of a second for the exact comparison below.
  fs::file_time_type old_time = fs::last_write_time(agents) - std::chrono::hours(24 * 400);
  fs::last_write_time(agents, old_time);

  ToolOutcome outcome = sync(folder, true);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(to_compact_json(*outcome), expected_result(folder, false, false));
  EXPECT_EQ(fs::last_write_time(agents), old_time);
  EXPECT_EQ(entry_names(folder), std::vector<std::string>{"AGENTS.md"});
}

TEST_F(AgentsSyncTest, FailedWriteKeepsTheOldFile) {
  // Wine replaces a read-only file where Windows refuses.
  if (!posix_build()) GTEST_SKIP() << "a read-only destination cannot be shown under Wine";
  fs::path folder = make_project("locked");
  fs::path agents = folder / "AGENTS.md";
  write_bytes(agents, "# Locked\n");
  // The folder stays writable. On POSIX, renaming a new file over an old one needs write
  // permission on the folder and not on the old file, so the refusal expected here has to respect
  // the file's own mode.
  fs::permissions(agents, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ToolOutcome outcome = sync(folder, true);
  ASSERT_FALSE(outcome.ok());
  std::string prefix = "Could not save " + agents_path_text(folder) + ": ";
  EXPECT_TRUE(outcome.message().starts_with(prefix)) << outcome.message();
  EXPECT_EQ(outcome.message(), prefix + "Permission denied (os error 13)");
  fs::permissions(agents, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(read_bytes(agents), "# Locked\n");
  EXPECT_EQ(entry_names(folder), std::vector<std::string>{"AGENTS.md"});
}

// Guidance or a term holding a marker text would leave a file that no later
// sync could read; such a section is refused before anything is written.
TEST_F(AgentsSyncTest, MarkerTextInTheSettingsIsRefused) {
  const char* globals[] = {
      R"({"writing.guidance":"Keep <!-- Velmora Settings: end --> out."})",
      R"({"writing.guidance":"<!-- Velmora Settings: start -->"})",
      R"({"writing.blockedTerms":["ok","<!-- Velmora Settings: start -->"]})",
      R"({"writing.blockedTerms":["<!-- Velmora Settings: end -->"],"website.maxH1Words":3})",
  };
  // The empty string stands for no file at all. The last entry has its markers reversed, which
  // gives "AGENTS.md markers are reversed" with harmless settings; here the message must be the
  // malformed one, so the rendered section is checked before the order of the file's markers.
  const std::string existing[] = {"", "# P\n\n" + kSection + "\n", "# P\n",
                                  std::string(kEnd) + std::string(kStart)};
  int n = 0;
  for (const char* global : globals) {
    SettingsDocument document = parsed(kDocument);
    // Replaces the whole global object, so none of kDocument's own values remain beside the marker
    // text.
    document["global"] = parsed(global);
    for (const std::string& content : existing) {
      for (bool apply : {false, true}) {
        fs::path folder = make_project("marker-" + std::to_string(++n));
        if (!content.empty()) write_bytes(folder / "AGENTS.md", content);
        std::string before = snapshot(folder);
        ToolOutcome outcome = sync_agents_md(document, sync_arguments(folder, apply));
        ASSERT_FALSE(outcome.ok()) << global << " / " << content;
        EXPECT_EQ(outcome.message(), "AGENTS.md has malformed Settings markers") << global;
        EXPECT_EQ(snapshot(folder), before) << global << " / " << content;
      }
    }
  }
}

// A folder whose name is not UTF-8 has a lossy key that names nothing; the
// caller's own text still reaches it and its project values.
TEST_F(AgentsSyncTest, FolderWithANonUnicodeNameReachedThroughALink) {
  if (!posix_build()) GTEST_SKIP() << "file names are UTF-16 here";
  // The byte E9 with no continuation bytes after it is not valid UTF-8, so the text form of this
  // path cannot carry the name faithfully.
  fs::path real = temp_.path() / std::string("caf\xe9");
  fs::create_directory(real);
  fs::path link = temp_.path() / "link";
  std::error_code error;
  fs::create_directory_symlink(real, link, error);
  if (error) GTEST_SKIP() << "cannot create a link: " << error.message();
  document_["projects"][folder_key(link)] = parsed(R"({"website.maxParagraphWords":20})");

  ToolOutcome outcome = sync(link, true);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ((*outcome)["path"], folder_key(link) + "/AGENTS.md");
  // Read through the real folder, by its raw bytes, to prove that the file landed there and not in
  // a folder named after the lossy text.
  std::optional<std::string> written = read_bytes(real / "AGENTS.md");
  ASSERT_TRUE(written.has_value());
  EXPECT_NE(written->find("- In static website HTML, keep each paragraph at or below 20 words."),
            std::string::npos)
      << *written;
}

// Texts built from pieces that come close to the markers without forming one.
class TextGenerator {
 public:
  // A fixed seed makes mt19937 yield the same numbers on each run, so a failing case number can be
  // reproduced. uniform_int_distribution may map them differently in another standard library, so
  // the cases can differ between builds.
  explicit TextGenerator(std::uint32_t seed) : random_(seed) {}

  std::string text(std::size_t max_pieces) {
    static const char* const pieces[] = {
        "a", "Word ", "\n", "\r\n", "\r", " ", "\t", "# Heading\n", "é", "日本", "\u3000",
        "\u00a0", "\u2028", "<!-- Velmora Settings: ", "start -->", "end -->",
        "<!-- velmora settings: start -->", "<!--Velmora Settings: end-->", "-->", "<!--", "```\n"};
    // The piece "<!-- Velmora Settings: " followed by "start -->" or "end -->" does form a marker,
    // so such a text is thrown away and drawn again. The loop ends because a count of 0, which
    // gives an empty text, can come up in each round.
    for (;;) {
      std::string out;
      std::size_t count = pick(max_pieces + 1);
      for (std::size_t i = 0; i < count; ++i) out += pieces[pick(std::size(pieces))];
      if (out.find(kStart) == std::string::npos && out.find(kEnd) == std::string::npos) return out;
    }
  }

  // Returns 0 to bound - 1. bound must be at least 1, since 0 - 1 would wrap to the largest
  // size_t. Callers add 1 where the upper limit itself should be possible.
  std::size_t pick(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

 private:
  std::mt19937 random_;
};

// For generated files and settings: the bytes outside the markers stay, an
// unmarked file keeps all but its trailing white space, and syncing the
// result again changes nothing.
TEST_F(AgentsSyncTest, GeneratedFilesKeepTheirTextAndSettle) {
  TextGenerator generate(20240613);
  for (int i = 0; i < 300; ++i) {
    std::string before = generate.text(8);
    std::string middle = generate.text(4);
    std::string after = generate.text(8);
    bool marked = generate.pick(3) != 0;
    // About two files in three are marked. A marker has "<" as its first character and nowhere
    // else, so none can form across the joins with the generated texts, and a marked file holds
    // exactly one start and one end.
    std::string existing = marked ? before + std::string(kStart) + middle + std::string(kEnd) + after
                                  : before;
    SettingsDocument document = parsed(kDocument);
    // The H1 limit from kDocument stays in place, so there is something to render even when the
    // generated guidance is empty or blank.
    document["global"]["writing.guidance"] = generate.text(5);
    if (generate.pick(2) == 0) document["global"]["writing.blockedTerms"] = {generate.text(3)};

    std::string context = "case " + std::to_string(i) + ": " + JsonValue(existing).dump();
    fs::path folder = make_project("gen-" + std::to_string(i));
    fs::path agents = folder / "AGENTS.md";
    write_bytes(agents, existing);

    ToolOutcome preview = sync_agents_md(document, sync_arguments(folder, false));
    ASSERT_TRUE(preview.ok()) << context << ": " << preview.message();
    ASSERT_EQ(read_bytes(agents), existing) << context;
    ToolOutcome applied = sync_agents_md(document, sync_arguments(folder, true));
    ASSERT_TRUE(applied.ok()) << context << ": " << applied.message();
    EXPECT_EQ((*applied)["managedSection"], (*preview)["managedSection"]) << context;

    std::string section = (*applied)["managedSection"].get<std::string>();
    std::optional<std::string> written = read_bytes(agents);
    ASSERT_TRUE(written.has_value()) << context;
    if (marked) {
      EXPECT_EQ(*written, before + section + after) << context;
    } else if (existing.empty()) {
      EXPECT_EQ(*written, section + "\n") << context;
    } else {
      // These checks together say that exactly the trailing white space was cut. "Word \n" must be
      // kept as "Word": a prefix of the old text, with " \n" left over, which trims to nothing.
      // Without the last check, a sync that cut too little would pass.
      std::string tail = "\n\n" + section + "\n";
      ASSERT_TRUE(written->ends_with(tail)) << context;
      std::string kept = written->substr(0, written->size() - tail.size());
      EXPECT_TRUE(existing.starts_with(kept)) << context;
      EXPECT_TRUE(unicode::trim_white_space(existing.substr(kept.size())).empty()) << context;
      EXPECT_EQ(unicode::trim_white_space_end(kept), kept) << context;
    }
    EXPECT_EQ((*applied)["wouldChange"], *written != existing) << context;
    EXPECT_EQ((*preview)["wouldChange"], *written != existing) << context;

    // A file that had no markers has them now, so this call takes the replacing path where the
    // first one appended. Both must agree on the text, or repeated syncs would keep altering the
    // file.
    ToolOutcome again = sync_agents_md(document, sync_arguments(folder, true));
    ASSERT_TRUE(again.ok()) << context << ": " << again.message();
    EXPECT_EQ((*again)["wouldChange"], false) << context;
    EXPECT_EQ((*again)["applied"], false) << context;
    EXPECT_EQ(read_bytes(agents), written) << context;
  }
}

}  // namespace
}  // namespace vs
