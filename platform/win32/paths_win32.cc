// Path text and joining on Windows: paths are UTF-16, "\" and "/" both
// separate, and a path may start with a root that no parent lies above.
//
// Roots recognised, in the order tried ("\" standing for either separator):
//   \\?\C:\  \\?\UNC\server\share\  \\?\<volume>\   extended-length forms
//   (\\.\ likewise), \\server\share\ (UNC), C:\ and the drive-relative C:,
//   and \ (the root of the current drive). The separator that ends a root is
//   part of it when present.

#include "platform/platform.h"
#include "platform/win32/windows_error.h"

namespace vs::platform {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive(std::wstring_view text) {
  return text.size() >= 2 && text[1] == L':' &&
         ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'));
}

// The position of the first separator at or after `from`, or text.size().
std::size_t next_separator(std::wstring_view text, std::size_t from) {
  while (from < text.size() && !is_separator(text[from])) ++from;
  return from;
}

// Length of `components` leading names of `text` with the separator that
// follows the last of them, when there is one.
std::size_t leading_names(std::wstring_view text, int components) {
  std::size_t end = next_separator(text, 0);
  for (int i = 1; i < components && end < text.size(); ++i) end = next_separator(text, end + 1);
  return end < text.size() ? end + 1 : end;
}

// Length of the drive "C:" at the start of `text` with its separator, if any.
std::size_t drive_root(std::wstring_view text) {
  return text.size() > 2 && is_separator(text[2]) ? 3 : 2;
}

std::size_t root_length(std::wstring_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    const bool device = path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') &&
                        is_separator(path[3]);
    if (!device) return 2 + leading_names(path.substr(2), 2);
    const std::wstring_view rest = path.substr(4);
    if (is_drive(rest)) return 4 + drive_root(rest);
    const bool unc = rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') &&
                     (rest[1] == L'N' || rest[1] == L'n') && (rest[2] == L'C' || rest[2] == L'c') &&
                     is_separator(rest[3]);
    if (unc) return 8 + leading_names(rest.substr(4), 2);
    return 4 + leading_names(rest, 1);
  }
  if (is_drive(path)) return drive_root(path);
  return !path.empty() && is_separator(path[0]) ? 1 : 0;
}

bool ascii_equal_ignoring_case(char a, char b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

}  // namespace

NativePath path_from_text(std::string_view text) { return NativePath(to_utf16(text)); }

std::string path_to_text(const NativePath& path) { return to_utf8(path.native()); }

NativePath join_path(const NativePath& base, const NativePath& component) {
  const std::wstring& b = base.native();
  // "D:" + "x" is "D:x", the drive-relative name; "D:\x" would be another file.
  if (b.empty() || is_separator(b.back()) || (b.size() == 2 && is_drive(b))) {
    return NativePath(b + component.native());
  }
  return NativePath(b + L'\\' + component.native());
}

std::optional<NativePath> parent_as_written(const NativePath& path) {
  const std::wstring& p = path.native();
  const std::size_t root = root_length(p);
  if (p.empty() || root == p.size()) return std::nullopt;
  // The root keeps its separator: the parent of "C:\x" is "C:\", not the
  // drive-relative "C:", and the parent of "\x" is "\", not the current folder.
  const std::size_t separator = p.find_last_of(L"\\/");
  if (separator == std::wstring::npos || separator < root) return NativePath(p.substr(0, root));
  return NativePath(p.substr(0, separator));
}

std::optional<NativePath> canonical_parent(const NativePath& path) {
  std::optional<NativePath> parent = parent_as_written(path);
  if (!parent || parent->empty()) return std::nullopt;
  return parent;
}

std::string relative_text(const NativePath& root, const NativePath& path) {
  std::wstring_view rest = path.native();
  const std::wstring& r = root.native();
  if (rest.substr(0, r.size()) == r) rest.remove_prefix(r.size());
  while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  return to_utf8(rest);
}

bool same_folder_text(std::string_view key, std::string_view folder) {
  if (key.size() != folder.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (!ascii_equal_ignoring_case(key[i], folder[i])) return false;
  }
  return true;
}

bool file_names_ignore_case() { return true; }

}  // namespace vs::platform
