#pragma once

// Byte strings shown in failure messages: printable ASCII as is, everything
// else (and the backslash) as \xNN, so invalid UTF-8 and control characters
// are visible in a test report.

#include <cstdio>
#include <string>
#include <string_view>

namespace vs::test_support {

inline std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
  }
  return out;
}

}  // namespace vs::test_support
