// The sync with companion files on disk: what it reports, what it writes,
// and what it refuses.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agents/agents_sync.h"
#include "common/json.h"
#include "platform/platform.h"
#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::write_bytes;

const std::string kStart = "<!-- Velmora Settings: start -->";
const std::string kEnd = "<!-- Velmora Settings: end -->";
const std::string kSection = kStart +
                             "\n## Working preferences\n\n"
                             "- In static website HTML, keep each H1 at or below 8 words.\n\n"
                             "Before publishing a static site, run the Settings copy check on its "
                             "built HTML. Current user instructions take precedence over this "
                             "section.\n" +
                             kEnd;

std::string block(std::string_view import_line) {
  return kStart + "\n" + std::string(import_line) + "\n" + kEnd;
}

bool posix_build() {
  return platform::path_to_text(platform::join_path("a", "b")) == "a/b";
}

// Every file and folder below `folder` with its bytes and time, so a call can
// be shown to have touched nothing.
std::string snapshot(const fs::path& folder) {
  std::vector<std::string> lines;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_symlink()) {
      line += " -> " + fs::read_symlink(entry.path()).generic_string();
    } else if (entry.is_regular_file()) {
      line += ": " + read_bytes(entry.path()).value_or("?") + " @" +
              std::to_string(entry.last_write_time().time_since_epoch().count());
    } else {
      line += "/";
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class SyncCompanionsTest : public testing::Test {
 protected:
  SyncCompanionsTest() {
    Result<JsonValue> document =
        parse_json(R"({"version":1,"global":{"website.maxH1Words":8},"projects":{}})");
    EXPECT_TRUE(document.ok());
    if (document.ok()) document_ = *document;
  }

  fs::path project(const std::string& name) {
    fs::path folder = temp_ / name;
    fs::create_directories(folder / ".claude");
    return folder;
  }

  ToolOutcome sync(const fs::path& folder, bool apply) {
    JsonValue arguments = {{"projectPath", platform::path_to_text(folder)}, {"apply", apply}};
    return sync_agents_md(document_, arguments);
  }

  // The report's bytes: AGENTS.md's members as for a project without
  // companions, and `companions` ("file:true" or "file:false" each).
  std::string report(const fs::path& folder, bool applied, bool would_change,
                     const std::vector<std::string>& companions) {
    JsonValue expected = {{"applied", applied},
                          {"managedSection", kSection},
                          {"note",
                           "Only the marked Settings section is managed. Preview is the default; "
                           "apply=true writes the file."},
                          {"path", platform::path_to_text(platform::join_path(
                                       platform::canonical_path(folder).value(), "AGENTS.md"))},
                          {"wouldChange", would_change}};
    if (!companions.empty()) expected["companions"] = JsonValue::array();
    for (const std::string& entry : companions) {
      std::size_t colon = entry.rfind(':');
      expected["companions"].push_back(
          {{"file", entry.substr(0, colon)}, {"wouldChange", entry.substr(colon + 1) == "true"}});
    }
    return to_compact_json(expected);
  }

  test_support::ScopedTempFolder temp_;
  SettingsDocument document_;
};

// Each companion in another state: block missing, imports already, block
// stale, block present while the user imports elsewhere.
TEST_F(SyncCompanionsTest, EachFileInItsStatePreviewThenApplyThenApplyAgain) {
  fs::path folder = project("all");
  write_bytes(folder / "AGENTS.md", "# Agents\r\n");
  write_bytes(folder / "CLAUDE.md", "# Claude\r\nTabs.\r\n\r\n");
  write_bytes(folder / "CLAUDE.local.md", "Mine.\n@./AGENTS.md\n");
  write_bytes(folder / ".claude" / "CLAUDE.md", "x\n\n" + kStart + "\n@OLD.md\n" + kEnd + "\n");
  write_bytes(folder / "GEMINI.md", "# Gemini\n@AGENTS.md\n\n" + block("@./AGENTS.md") + "\n");
  const fs::file_time_type old_time = fs::last_write_time(folder / "CLAUDE.local.md") -
                                      std::chrono::hours(24 * 400);
  fs::last_write_time(folder / "CLAUDE.local.md", old_time);
  const std::vector<std::string> changes = {"CLAUDE.md:true", "CLAUDE.local.md:false",
                                            ".claude/CLAUDE.md:true", "GEMINI.md:true"};

  const std::string before = snapshot(folder);
  ToolOutcome preview = sync(folder, false);
  ASSERT_TRUE(preview.ok()) << preview.message();
  EXPECT_EQ(to_compact_json(*preview), report(folder, false, true, changes));
  EXPECT_EQ(snapshot(folder), before);

  ToolOutcome applied = sync(folder, true);
  ASSERT_TRUE(applied.ok()) << applied.message();
  EXPECT_EQ(to_compact_json(*applied), report(folder, true, true, changes));
  EXPECT_EQ(read_bytes(folder / "AGENTS.md"), "# Agents\n\n" + kSection + "\n");
  EXPECT_EQ(read_bytes(folder / "CLAUDE.md"), "# Claude\r\nTabs.\n\n" + block("@AGENTS.md") + "\n");
  EXPECT_EQ(read_bytes(folder / "CLAUDE.local.md"), "Mine.\n@./AGENTS.md\n");
  EXPECT_EQ(fs::last_write_time(folder / "CLAUDE.local.md"), old_time);
  EXPECT_EQ(read_bytes(folder / ".claude" / "CLAUDE.md"), "x\n\n" + block("@../AGENTS.md") + "\n");
  EXPECT_EQ(read_bytes(folder / "GEMINI.md"), "# Gemini\n@AGENTS.md\n");

  const std::string after = snapshot(folder);
  ToolOutcome again = sync(folder, true);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(to_compact_json(*again),
            report(folder, false, false,
                   {"CLAUDE.md:false", "CLAUDE.local.md:false", ".claude/CLAUDE.md:false",
                    "GEMINI.md:false"}));
  EXPECT_EQ(snapshot(folder), after);
}

// `applied` says the call wrote, also when only a companion changed.
TEST_F(SyncCompanionsTest, OnlyACompanionChanges) {
  fs::path folder = project("companion-only");
  write_bytes(folder / "AGENTS.md", kSection + "\n");
  write_bytes(folder / "GEMINI.md", "");
  ToolOutcome preview = sync(folder, false);
  ASSERT_TRUE(preview.ok()) << preview.message();
  EXPECT_EQ(to_compact_json(*preview), report(folder, false, false, {"GEMINI.md:true"}));
  EXPECT_EQ(read_bytes(folder / "GEMINI.md"), "");
  ToolOutcome applied = sync(folder, true);
  ASSERT_TRUE(applied.ok()) << applied.message();
  EXPECT_EQ(to_compact_json(*applied), report(folder, true, false, {"GEMINI.md:true"}));
  EXPECT_EQ(read_bytes(folder / "GEMINI.md"), block("@./AGENTS.md") + "\n");
}

// None of the files: the report is the one of a project without them. A
// `.claude` that is a file holds no CLAUDE.md; it is not an error.
TEST_F(SyncCompanionsTest, NoCompanionsLeaveTheReportAsItWas) {
  fs::path folder = temp_ / "plain";
  fs::create_directories(folder);
  write_bytes(folder / ".claude", "not a folder\n");
  fs::create_directories(folder / "docs" / "CLAUDE.md");
  ToolOutcome applied = sync(folder, true);
  ASSERT_TRUE(applied.ok()) << applied.message();
  EXPECT_EQ(to_compact_json(*applied), report(folder, true, true, {}));
  EXPECT_EQ(read_bytes(folder / ".claude"), "not a folder\n");
}

enum class Shape { kFile, kFolder, kLinkToFile, kDanglingLink };

struct Refusal {
  std::string name;
  std::string file;  // relative, with "/"
  Shape shape;
  std::string content;
  std::string message;             // after "<file>: "
  std::string windows_tail = "";  // for an OS error text on the Windows build
};

// A refused companion fails preview and apply alike, and nothing is
// written: not AGENTS.md, not the companions that would change.
TEST_F(SyncCompanionsTest, RefusedCompanionsStopTheWholeSync) {
  const std::string mib(1048576, 'a');
  const Refusal refusals[] = {
      {"link to a file", "CLAUDE.local.md", Shape::kLinkToFile, "secret\n",
       "Too many levels of symbolic links (os error 40)"},
      {"dangling link", "GEMINI.md", Shape::kDanglingLink, "",
       "Too many levels of symbolic links (os error 40)"},
      {"folder", ".claude/CLAUDE.md", Shape::kFolder, "", "Is a directory (os error 21)",
       " (os error 5)"},
      {"one byte over 1 MiB", "GEMINI.md", Shape::kFile, mib + "\n", "exceeds 1 MiB"},
      {"exactly 1 MiB and not UTF-8", "GEMINI.md", Shape::kFile, mib.substr(1) + "\xff",
       "stream did not contain valid UTF-8"},
      {"start marker without end marker", ".claude/CLAUDE.md", Shape::kFile,
       "@../AGENTS.md\n" + kStart + "\n", "has malformed Settings markers"},
      {"reversed markers", "GEMINI.md", Shape::kFile, kEnd + kStart, "markers are reversed"},
  };
  int n = 0;
  for (const Refusal& r : refusals) {
    for (bool apply : {false, true}) {
      const std::string context = r.name + (apply ? " (apply)" : " (preview)");
      if ((r.shape == Shape::kLinkToFile || r.shape == Shape::kDanglingLink) && !posix_build()) {
        continue;  // Wine reports a link as created and creates nothing
      }
      fs::path folder = project("refused-" + std::to_string(++n));
      write_bytes(folder / "CLAUDE.md", "# Claude\n");
      fs::path path = folder / fs::path(r.file);
      switch (r.shape) {
        case Shape::kFile:
          write_bytes(path, r.content);
          break;
        case Shape::kFolder:
          fs::create_directories(path);
          break;
        case Shape::kLinkToFile:
          write_bytes(folder / "target.md", r.content);
          fs::create_symlink("target.md", path);
          break;
        case Shape::kDanglingLink:
          fs::create_symlink("missing.md", path);
          break;
      }
      const std::string before = snapshot(folder);
      ToolOutcome outcome = sync(folder, apply);
      ASSERT_FALSE(outcome.ok()) << context;
      const std::string prefix = r.file + ": ";
      if (posix_build() || r.windows_tail.empty()) {
        EXPECT_EQ(outcome.message(), prefix + r.message) << context;
      } else {
        EXPECT_TRUE(outcome.message().starts_with(prefix) &&
                    outcome.message().ends_with(r.windows_tail))
            << context << ": " << outcome.message();
      }
      EXPECT_EQ(snapshot(folder), before) << context;
    }
  }
}

// A repository can ship ".claude" as a link to any folder on the machine; a
// CLAUDE.md reached through it is neither read nor written. A linked
// ".claude" without CLAUDE.md holds nothing to sync.
TEST_F(SyncCompanionsTest, LinkedClaudeFolderIsRefused) {
  if (!posix_build()) GTEST_SKIP() << "Wine reports a link as created and creates nothing";
  fs::path outside = temp_ / "outside";
  fs::create_directories(outside);
  write_bytes(outside / "CLAUDE.md", "# Someone else's\n");
  fs::path folder = temp_ / "linked";
  fs::create_directories(folder);
  fs::create_directory_symlink(outside, folder / ".claude");
  for (bool apply : {false, true}) {
    const std::string before = snapshot(temp_.path());
    ToolOutcome outcome = sync(folder, apply);
    ASSERT_FALSE(outcome.ok()) << apply;
    EXPECT_EQ(outcome.message(), ".claude/CLAUDE.md: .claude is a link") << apply;
    EXPECT_EQ(snapshot(temp_.path()), before) << apply;
  }
  fs::remove(outside / "CLAUDE.md");
  ToolOutcome outcome = sync(folder, true);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(to_compact_json(*outcome), report(folder, true, true, {}));
}

// A write that fails after AGENTS.md was written names the companion; what
// was written stays written.
TEST_F(SyncCompanionsTest, FailedCompanionWriteNamesTheFile) {
  // Wine replaces a read-only file where Windows refuses.
  if (!posix_build()) GTEST_SKIP() << "a read-only destination cannot be shown under Wine";
  fs::path folder = project("read-only");
  fs::path claude = folder / "CLAUDE.md";
  write_bytes(claude, "# Claude\n");
  fs::permissions(claude, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  write_bytes(folder / "GEMINI.md", "# Gemini\n");
  ToolOutcome outcome = sync(folder, true);
  fs::permissions(claude, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_FALSE(outcome.ok());
  const std::string claude_text =
      platform::path_to_text(platform::join_path(platform::canonical_path(folder).value(), "CLAUDE.md"));
  EXPECT_EQ(outcome.message(),
            "CLAUDE.md: Could not save " + claude_text + ": Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(folder / "AGENTS.md"), kSection + "\n");
  EXPECT_EQ(read_bytes(claude), "# Claude\n");
  EXPECT_EQ(read_bytes(folder / "GEMINI.md"), "# Gemini\n");
}

}  // namespace
}  // namespace vs
