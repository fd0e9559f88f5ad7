#include "agents/companion_files.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agents/unified_diff.h"

namespace vs {
namespace {

const std::string kStart = "<!-- Velmora Settings: start -->";
const std::string kEnd = "<!-- Velmora Settings: end -->";

const CompanionFile& companion_named(std::string_view file) {
  for (const CompanionFile& companion : companion_files()) {
    if (companion.file == file) return companion;
  }
  ADD_FAILURE() << "no companion " << file;
  return companion_files()[0];
}

std::string block(std::string_view import_line) {
  return kStart + "\n" + std::string(import_line) + "\n" + kEnd;
}

struct TextCase {
  std::string name;
  std::string existing;
  std::string expected;  // the new text, or the failure message
  bool fails = false;
};

// The rules of CLAUDE.md and CLAUDE.local.md, whose block imports "@AGENTS.md".
std::vector<TextCase> claude_cases() {
  const std::string b = block("@AGENTS.md");
  const std::string crlf_block = kStart + "\r\n@AGENTS.md\r\n" + kEnd;
  return {
      // Block missing: appended as AGENTS.md's section is.
      {"empty file", "", b + "\n"},
      {"only blank lines", "\n \r\n", "\n\n" + b + "\n"},
      {"text", "# Claude\n", "# Claude\n\n" + b + "\n"},
      {"CR LF text with blank lines at the end", "# Claude\r\nTabs.\r\n\r\n",
       "# Claude\r\nTabs.\n\n" + b + "\n"},
      // Block stale or in step: only the bytes between the markers change.
      {"stale block", "# C\r\n\r\n" + kStart + "\n@OLD.md\n" + kEnd + "\r\ntail",
       "# C\r\n\r\n" + b + "\r\ntail"},
      {"empty block mid-line", "a " + kStart + kEnd + " z", "a " + b + " z"},
      {"CR LF block", "# C\r\n\r\n" + crlf_block + "\r\n", "# C\r\n\r\n" + b + "\r\n"},
      {"block in step", "# C\n\n" + b + "\n", "# C\n\n" + b + "\n"},
      // Imports already: nothing to do.
      {"imports", "# C\n@AGENTS.md\n", "# C\n@AGENTS.md\n"},
      {"imports with ./ between blanks", "  @./AGENTS.md \t\n", "  @./AGENTS.md \t\n"},
      {"imports on a CR LF line", "# C\r\n@AGENTS.md\r\nMore\r\n", "# C\r\n@AGENTS.md\r\nMore\r\n"},
      {"imports on the last line", "# C\n@AGENTS.md", "# C\n@AGENTS.md"},
      {"imports after a closed fence", "```sh\nls\n```\n@AGENTS.md\n",
       "```sh\nls\n```\n@AGENTS.md\n"},
      {"imports after CR LF fences", "```\r\nx\r\n```\r\n@AGENTS.md\r\n",
       "```\r\nx\r\n```\r\n@AGENTS.md\r\n"},
      {"backticks with a backtick after them open no fence", "``` `x` ```\n@AGENTS.md\n",
       "``` `x` ```\n@AGENTS.md\n"},
      {"four spaces open no fence", "    ```\n@AGENTS.md\n", "    ```\n@AGENTS.md\n"},
      // Lines that are no import.
      {"import inside a fence", "```\n@AGENTS.md\n```\n", "```\n@AGENTS.md\n```\n\n" + b + "\n"},
      {"import inside a tilde fence a shorter run does not close",
       "~~~~ md\n@AGENTS.md\n~~~\n~~~~\n", "~~~~ md\n@AGENTS.md\n~~~\n~~~~\n\n" + b + "\n"},
      {"import inside a fence that never closes", "```\n@AGENTS.md\n",
       "```\n@AGENTS.md\n\n" + b + "\n"},
      {"import with more on its line", "@AGENTS.md please\n", "@AGENTS.md please\n\n" + b + "\n"},
      {"import of the folder above", "@../AGENTS.md\n", "@../AGENTS.md\n\n" + b + "\n"},
      // Our block while the user imports elsewhere: the block goes.
      {"appended block after the import", "# C\n@AGENTS.md\n\n" + b + "\n", "# C\n@AGENTS.md\n"},
      {"CR LF file with an appended block", "# C\r\n@AGENTS.md  \r\n\r\n" + b + "\r\n \r\n",
       "# C\r\n@AGENTS.md  \r\n"},
      {"block first", b + "\n\n# C\n@AGENTS.md\n", "# C\n@AGENTS.md\n"},
      {"block between blank lines", "# C\n\n" + b + "\n\n@AGENTS.md\n", "# C\n\n@AGENTS.md\n"},
      {"block between text lines", "# C\n" + b + "\n@AGENTS.md\n", "# C\n@AGENTS.md\n"},
      {"block with text on its lines", "See " + b + " here\n@AGENTS.md\n",
       "See  here\n@AGENTS.md\n"},
      {"block without a line feed after it", "@AGENTS.md\n" + b, "@AGENTS.md\n"},
      // The markers' rules of AGENTS.md.
      {"start marker alone", "@AGENTS.md\n" + kStart + "\n", "has malformed Settings markers", true},
      {"end marker alone", kEnd, "has malformed Settings markers", true},
      {"two blocks", b + "\n" + b + "\n", "has malformed Settings markers", true},
      {"reversed markers", kEnd + "\n" + kStart + "\n", "markers are reversed", true},
  };
}

void expect_cases(const CompanionFile& companion, const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    const std::string context = std::string(companion.file) + ": " + c.name;
    Result<std::string> text = companion_text(c.existing, companion);
    if (c.fails) {
      ASSERT_FALSE(text.ok()) << context;
      EXPECT_EQ(text.message(), c.expected) << context;
      continue;
    }
    ASSERT_TRUE(text.ok()) << context << ": " << text.message();
    EXPECT_EQ(*text, c.expected) << context;
    // A second sync of the result changes nothing.
    Result<std::string> again = companion_text(*text, companion);
    ASSERT_TRUE(again.ok()) << context;
    EXPECT_EQ(*again, *text) << context << " (synced again)";
  }
}

TEST(CompanionFilesTest, TheFilesInTheirOrder) {
  std::vector<std::string> files;
  for (const CompanionFile& companion : companion_files()) {
    files.push_back(std::string(companion.file) + " " + companion_block(companion));
  }
  EXPECT_EQ(files, (std::vector<std::string>{"CLAUDE.md " + block("@AGENTS.md"),
                                             "CLAUDE.local.md " + block("@AGENTS.md"),
                                             ".claude/CLAUDE.md " + block("@../AGENTS.md"),
                                             "GEMINI.md " + block("@./AGENTS.md")}));
}

TEST(CompanionFilesTest, ClaudeFiles) {
  expect_cases(companion_named("CLAUDE.md"), claude_cases());
  expect_cases(companion_named("CLAUDE.local.md"), claude_cases());
}

TEST(CompanionFilesTest, ClaudeFileInTheClaudeFolder) {
  const std::string b = block("@../AGENTS.md");
  expect_cases(companion_named(".claude/CLAUDE.md"),
               {
                   {"text", "# C\n", "# C\n\n" + b + "\n"},
                   {"imports from the folder above", " @../AGENTS.md\r\n", " @../AGENTS.md\r\n"},
                   {"an import of its own folder is another file", "@AGENTS.md\n",
                    "@AGENTS.md\n\n" + b + "\n"},
                   {"stale block", kStart + "@AGENTS.md" + kEnd + "\n", b + "\n"},
                   {"block while it imports", "@../AGENTS.md\n\n" + b + "\n", "@../AGENTS.md\n"},
               });
}

TEST(CompanionFilesTest, GeminiFile) {
  const std::string b = block("@./AGENTS.md");
  expect_cases(companion_named("GEMINI.md"),
               {
                   {"text", "# G\n", "# G\n\n" + b + "\n"},
                   {"imports with ./", "@./AGENTS.md\n", "@./AGENTS.md\n"},
                   {"imports without ./", "@AGENTS.md\n", "@AGENTS.md\n"},
                   {"a Claude block is stale", "# G\n\n" + block("@AGENTS.md") + "\n",
                    "# G\n\n" + b + "\n"},
                   {"block while it imports", "@AGENTS.md\n" + b + "\n\n# G\n",
                    "@AGENTS.md\n\n# G\n"},
               });
}

struct DiffCase {
  std::string name;
  bool before_exists;
  std::string before;
  std::string after;
  std::string diff;  // after the two file lines
};

std::string numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// Expected texts as GNU diff -u writes them for the same pairs.
TEST(UnifiedDiffTest, HunksAndLineNumbers) {
  const std::string ten = numbered(10);
  const std::string twelve = numbered(12);
  const std::string fourteen = numbered(14);
  const DiffCase cases[] = {
      {"new file", false, "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"all lines removed", true, "a\nb\n", "", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
      {"line feed added to the last line", true, "x", "x\ny\n",
       "@@ -1 +1,2 @@\n-x\n\\ No newline at end of file\n+x\n+y\n"},
      {"line feed taken from the last line", true, "a\nb\n", "a\nb",
       "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
      {"three lines of context", true, ten, replaced(ten, "5\n", "five\n"),
       "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      {"changes seven lines apart", true, twelve,
       replaced(replaced(twelve, "2\n", "two\n"), "10\n", "ten\n"),
       "@@ -1,5 +1,5 @@\n 1\n-2\n+two\n 3\n 4\n 5\n"
       "@@ -7,6 +7,6 @@\n 7\n 8\n 9\n-10\n+ten\n 11\n 12\n"},
      {"changes six lines apart share a hunk", true, twelve,
       replaced(replaced(twelve, "2\n", "two\n"), "9\n", "nine\n"),
       "@@ -1,12 +1,12 @@\n 1\n-2\n+two\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+nine\n 10\n 11\n 12\n"},
      {"two hunks", true, fourteen, replaced(replaced(fourteen, "2\n", "two\n"), "12\n", "twelve\n"),
       "@@ -1,5 +1,5 @@\n 1\n-2\n+two\n 3\n 4\n 5\n"
       "@@ -9,6 +9,6 @@\n 9\n 10\n 11\n-12\n+twelve\n 13\n 14\n"},
      {"lines removed", true, numbered(6), "1\n5\n6\n", "@@ -1,6 +1,3 @@\n 1\n-2\n-3\n-4\n 5\n 6\n"},
      {"carriage returns kept", true, "a\r\nb\r\n", "a\r\nc\r\n", "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n"},
      {"a block removed", true, "k\n<s>\n@A\n<e>\nt\n", "k\nt\n",
       "@@ -1,5 +1,2 @@\n k\n-<s>\n-@A\n-<e>\n t\n"},
      {"a block line changed", true, "<s>\n## P\n\n- a\n- b\n- c\n\nEnd.\n<e>\n",
       "<s>\n## P\n\n- a\n- B\n- c\n\nEnd.\n<e>\n",
       "@@ -2,7 +2,7 @@\n ## P\n \n - a\n-- b\n+- B\n - c\n \n End.\n"},
  };
  for (const DiffCase& c : cases) {
    const std::string head =
        (c.before_exists ? std::string("--- a/F.md\n") : std::string("--- /dev/null\n")) +
        "+++ b/F.md\n";
    EXPECT_EQ(unified_diff("F.md", c.before_exists, c.before, c.after), head + c.diff) << c.name;
  }
  EXPECT_EQ(unified_diff("F.md", true, ten, ten), "");
}

}  // namespace
}  // namespace vs
