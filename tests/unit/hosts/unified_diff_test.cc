#include "hosts/unified_diff.h"

#include <gtest/gtest.h>

namespace vs::hosts {
namespace {

TEST(UnifiedDiffTest, OneHunkWithContext) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
    std::string diff;
  } cases[] = {
      {"equal", "a\n", "a\n", ""},
      {"new file", "", "x\ny\n", "--- f\n+++ f\n@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"line added in the middle", "1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\nnew\n5\n6\n7\n8\n",
       "--- f\n+++ f\n@@ -2,6 +2,7 @@\n 2\n 3\n 4\n+new\n 5\n 6\n 7\n"},
      {"no final line end", "a\nb", "a\nc",
       "--- f\n+++ f\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
      {"CR LF kept", "a\r\n", "b\r\n", "--- f\n+++ f\n@@ -1,1 +1,1 @@\n-a\r\n+b\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(unified_diff(c.before, c.after, "f"), c.diff) << c.name;
}

}  // namespace
}  // namespace vs::hosts
