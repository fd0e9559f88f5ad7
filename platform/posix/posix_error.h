#pragma once

// The one translator from errno to the system's error text on POSIX.

#include <string>

#include "platform/platform.h"

namespace vs::platform {

// strerror(code) in the C locale + " (os error " + code + ")".
OsError posix_error(int code);

// The same for the current errno.
OsError last_posix_error();

// Lossy UTF-8 text of native bytes: each maximal invalid subsequence
// becomes U+FFFD. `valid` (optional) reports whether nothing was replaced.
std::string bytes_to_text(const std::string& bytes, bool* valid = nullptr);

// True when a native path holds a NUL byte: such a path names nothing, since
// the C interfaces would cut it short and act on another path.
bool has_nul(const NativePath& path);

}  // namespace vs::platform
