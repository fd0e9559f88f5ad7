// Paths split for URIs on Windows: "\" and "/" separate; "\\?\C:\x" and
// "C:\x" give the segments "C:" and "x"; "\\?\UNC\server\share\x" and
// "\\server\share\x" give the host "server" and the segments "share" and "x".

#include "platform/platform.h"
#include "platform/win32/windows_error.h"

namespace vs::platform {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const wchar_t c = text[i] >= L'a' && text[i] <= L'z' ? text[i] - (L'a' - L'A') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

UriPath uri_path(const NativePath& path) {
  std::wstring_view text = path.native();
  bool unc = false;
  const bool device = text.size() >= 4 && is_separator(text[0]) && is_separator(text[1]) &&
                      (text[2] == L'?' || text[2] == L'.') && is_separator(text[3]);
  if (device) {
    text.remove_prefix(4);
    unc = starts_with_ignoring_case(text, L"UNC") && text.size() > 3 && is_separator(text[3]);
    if (unc) text.remove_prefix(4);
  } else if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
    unc = true;
    text.remove_prefix(2);
  }
  UriPath parts;
  parts.rooted = !device && !unc && !text.empty() && is_separator(text[0]);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_separator(text[end])) ++end;
    if (end > start) {
      std::string name = to_utf8(text.substr(start, end - start));
      if (unc && parts.host.empty()) {
        parts.host = std::move(name);
      } else {
        parts.segments.push_back(std::move(name));
      }
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace vs::platform
