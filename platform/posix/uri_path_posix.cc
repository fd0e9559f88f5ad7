// Paths split for URIs on POSIX: "/" is the only separator and there is no host.

#include "platform/platform.h"

namespace vs::platform {

UriPath uri_path(const NativePath& path) {
  UriPath parts;
  const std::string text = path_to_text(path);
  parts.rooted = !text.empty() && text[0] == '/';
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    if (slash > start) parts.segments.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace vs::platform
