#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "settings/settings_store.h"

namespace vs {

// Longest input line kept in memory; a longer one is discarded up to its
// line feed and answered like a line that is not JSON.
inline constexpr std::size_t kMaxLineBytes = 16777216;

// Reads one JSON-RPC message per line from `input`, answers each through
// dispatch_request on `output` (one compact line, flushed), and returns at
// end of input, on a read error, on a line that is not UTF-8, or when a
// write fails. Writes nothing else anywhere.
void run_message_loop(SettingsStore& store, platform::InputStream& input,
                      platform::OutputStream& output);

}  // namespace vs
