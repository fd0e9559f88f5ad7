#include "common/unified_diff.h"

#include <string>

#include <gtest/gtest.h>

namespace vs {
namespace {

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
    const std::string from = c.before_exists ? "a/F.md" : "/dev/null";
    EXPECT_EQ(unified_diff(from, "b/F.md", c.before, c.after),
              "--- " + from + "\n+++ b/F.md\n" + c.diff)
        << c.name;
  }
  EXPECT_EQ(unified_diff("a/F.md", "b/F.md", ten, ten), "");
}

}  // namespace
}  // namespace vs
