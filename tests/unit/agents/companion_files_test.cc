#include "agents/companion_files.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>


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


}  // namespace
}  // namespace vs
