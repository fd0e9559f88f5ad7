#pragma once

// What the Win32 files share: the Windows headers, the one translator from
// system error codes to "<message> (os error N)", and the UTF-8 / UTF-16
// conversions. Only files under platform/win32 include this header.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vs::platform {

// The system's English message for `code` without its trailing line break,
// then " (os error " + code + ")".
OsError windows_error(DWORD code);

// The same for GetLastError().
OsError last_windows_error();

// UTF-8 (or, with CP_ACP, the ANSI code page) to UTF-16; invalid bytes
// become U+FFFD.
std::wstring to_utf16(std::string_view text, UINT code_page = CP_UTF8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);

// True for the first unit of a UTF-16 surrogate pair.
inline bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// True when `text` holds a surrogate that is not part of a pair.
bool has_unpaired_surrogate(std::wstring_view text);

// True when a path holds U+0000: such a path names nothing, since the system
// would cut it short there and act on another path.
bool has_nul(const NativePath& path);

}  // namespace vs::platform
