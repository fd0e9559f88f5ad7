// Path text and joining on POSIX: paths are bytes, "/" separates.

#include "platform/platform.h"
#include "platform/posix/posix_error.h"

namespace vs::platform {

NativePath path_from_text(std::string_view text) { return NativePath(std::string(text)); }

std::string path_to_text(const NativePath& path) { return bytes_to_text(path.native()); }

NativePath join_path(const NativePath& base, const NativePath& component) {
  const std::string& b = base.native();
  if (b.empty()) return component;
  if (b.back() == '/') return NativePath(b + component.native());
  return NativePath(b + "/" + component.native());
}

std::optional<NativePath> parent_as_written(const NativePath& path) {
  const std::string& p = path.native();
  if (p.empty() || p.find_first_not_of('/') == std::string::npos) return std::nullopt;
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return NativePath();
  if (slash == 0) return NativePath("/");
  return NativePath(p.substr(0, slash));
}

std::optional<NativePath> canonical_parent(const NativePath& path) {
  const std::string& p = path.native();
  const std::size_t slash = p.rfind('/');
  if (p == "/" || slash == std::string::npos) return std::nullopt;
  if (slash == 0) return NativePath("/");
  return NativePath(p.substr(0, slash));
}

std::string relative_text(const NativePath& root, const NativePath& path) {
  const std::string& r = root.native();
  const std::string& p = path.native();
  if (p.size() <= r.size()) return "";
  std::size_t start = r.size();
  while (start < p.size() && p[start] == '/') ++start;
  return bytes_to_text(p.substr(start));
}

bool same_folder_text(std::string_view key, std::string_view folder) { return key == folder; }

bool file_names_ignore_case() { return false; }

}  // namespace vs::platform
