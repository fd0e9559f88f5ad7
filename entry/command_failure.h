#pragma once

// How every sub-command reports a failure: its message on standard error.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vs {

// A used argument (a path, a key, a value) that is not Unicode text.
inline constexpr std::string_view kArgumentNotUnicode = "Argument is not valid Unicode text";

// Writes `message` and a line feed to `err` and returns 2, the status of
// every usage error and failure.
inline int fail(platform::OutputStream& err, std::string_view message) {
  err.write(std::string(message) + "\n");
  err.flush();
  return 2;
}

}  // namespace vs
