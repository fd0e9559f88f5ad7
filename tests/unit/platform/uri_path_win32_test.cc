// Windows paths split for file: URIs: drives, extended-length and UNC forms.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace vs::platform {
namespace {

// The host is printed even when empty, so a server name that slips into the segments, or the
// reverse, changes the text.
std::string shown(const UriPath& parts) {
  std::string out = "host=" + parts.host + (parts.rooted ? " rooted" : "");
  for (const std::string& segment : parts.segments) out += " [" + segment + "]";
  return out;
}

// Only a path that starts at a separator without naming a drive or server is rooted: \x\y is,
// while C:\x\y has C: as its first segment. Both UNC forms move the server into host and leave the
// share as first segment; the UNC marker matches in either case.
TEST(UriPath, SplitsWindowsPathForms) {
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"\\\\?\\C:\\site\\a b", "host= [C:] [site] [a b]"},
      {"\\\\?\\C:\\", "host= [C:]"},
      {"C:\\x\\y.html", "host= [C:] [x] [y.html]"},
      {"\\\\?\\UNC\\server\\share\\x", "host=server [share] [x]"},
      {"\\\\?\\unc\\server\\share", "host=server [share]"},
      {"\\\\server\\share\\x", "host=server [share] [x]"},
      {"\\x\\y", "host= rooted [x] [y]"},
      {"blog\\a.html", "host= [blog] [a.html]"},
      {"blog/a.html", "host= [blog] [a.html]"},
      {"caf\xC3\xA9\\\xE6\x97\xA5.html", "host= [caf\xC3\xA9] [\xE6\x97\xA5.html]"},
      {"", "host="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(uri_path(path_from_text(c.path))), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace vs::platform
