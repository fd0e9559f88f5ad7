// POSIX paths split for file: URIs: "/" is the only separator.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace vs::platform {
namespace {

// Folds host, rooted flag and segments into one string, so a single comparison covers all three;
// the brackets keep "a b" distinct from two segments.
std::string shown(const UriPath& parts) {
  std::string out = "host=" + parts.host + (parts.rooted ? " rooted" : "");
  for (const std::string& segment : parts.segments) out += " [" + segment + "]";
  return out;
}

// Repeated and trailing slashes leave no empty segments. The byte FF, which is not valid UTF-8,
// comes out as U+FFFD (EF BF BD).
TEST(UriPath, SplitsPosixPaths) {
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"/tmp/site/a b", "host= rooted [tmp] [site] [a b]"},
      {"/", "host= rooted"},
      {"//x//y/", "host= rooted [x] [y]"},
      {"blog/a.html", "host= [blog] [a.html]"},
      {"a\\b:c.html", "host= [a\\b:c.html]"},
      {"caf\xC3\xA9/\xFF.html", "host= [caf\xC3\xA9] [\xEF\xBF\xBD.html]"},
      {"", "host="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(uri_path(path_from_text(c.path))), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace vs::platform
