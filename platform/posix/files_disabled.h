#pragma once

// The fuzzing build runs tool calls whose paths come from random input; it
// must not read or change the machine's files, so every file operation of the
// POSIX platform layer fails there. Only files under platform/posix include
// this header.

namespace vs::platform {

#ifdef VS_FUZZ_NO_FILES
inline constexpr bool kFilesDisabled = true;
#else
inline constexpr bool kFilesDisabled = false;
#endif

}  // namespace vs::platform
