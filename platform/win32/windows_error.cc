#include "platform/win32/windows_error.h"

#include "platform/win32/system_calls.h"

namespace vs::platform {
namespace {

// The system's message for `code` in US English, or in the language the
// system falls back to when it has no English text; "" when it has none.
// Asked for without a width limit, the system puts no line break of its own
// into the text; only the white space it leaves at the end is cut, so the
// full stop before it stays.
std::wstring system_message(DWORD code) {
  const DWORD flags =
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  wchar_t buffer[2048];
  const DWORD capacity = sizeof buffer / sizeof buffer[0];
  const auto format = system_calls().format_message;
  DWORD length = format(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer,
                        capacity, nullptr);
  if (length == 0) {
    length = format(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), buffer, capacity,
                    nullptr);
  }
  constexpr std::wstring_view kTrailing = L" \t\r\n";
  while (length > 0 && kTrailing.find(buffer[length - 1]) != std::wstring_view::npos) --length;
  return std::wstring(buffer, length);
}

bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

OsError windows_error(DWORD code) {
  std::wstring message = system_message(code);
  std::string text = message.empty() ? "Unknown error" : to_utf8(message);
  return OsError{text + " (os error " + std::to_string(code) + ")"};
}

OsError last_windows_error() { return windows_error(GetLastError()); }

std::wstring to_utf16(std::string_view text, UINT code_page) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

bool has_unpaired_surrogate(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      ++i;
      continue;
    }
    if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) return true;
  }
  return false;
}

bool has_nul(const NativePath& path) { return path.native().find(L'\0') != std::wstring::npos; }

}  // namespace vs::platform
