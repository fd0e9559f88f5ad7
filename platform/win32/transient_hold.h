#pragma once

// Windows lets a virus scanner, an indexer, an editor or another process of
// ours hold a file for a moment: opening, replacing or deleting it is then
// refused with ERROR_SHARING_VIOLATION or ERROR_ACCESS_DENIED although the
// same call succeeds an instant later. Calls that must not fail for that
// retry through retry_while_held. Only files under platform/win32 include
// this header.

#include <algorithm>

#include "platform/platform.h"
#include "platform/win32/windows_error.h"

namespace vs::platform {

// True when `error` on `path` may go away if the call is tried again: the
// file is busy, not read-only and not a folder (both are refused for good
// with the same access-denied code).
bool held_for_a_moment(DWORD error, const NativePath& path);

// Calls `attempt` (true on success; on failure GetLastError() says why)
// until it succeeds, fails for a reason held_for_a_moment does not accept,
// or about a second has passed, pausing 2, 4, 8 ... up to 250 ms between
// tries. Returns ERROR_SUCCESS or the last call's error.
template <typename Attempt>
DWORD retry_while_held(const NativePath& path, Attempt&& attempt) {
  constexpr DWORD kFirstPauseMs = 2;
  constexpr DWORD kLongestPauseMs = 250;
  constexpr DWORD kPatienceMs = 1000;
  DWORD waited = 0;
  for (DWORD pause = kFirstPauseMs;; pause = std::min(2 * pause, kLongestPauseMs)) {
    if (attempt()) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (waited >= kPatienceMs || !held_for_a_moment(error, path)) return error;
    Sleep(pause);
    waited += pause;
  }
}

}  // namespace vs::platform
