#pragma once

// What the fuzz targets that locate violations share: the failing check,
// a slice of a page's text to use as a blocked term, and a text's lines.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vs::fuzz {

// Aborts with the failing line, so a crash names the property it broke.
inline void require(bool condition, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: requirement failed\n", file, line);
  std::abort();
}

// A slice of `text` on character boundaries, chosen by `pick`.
inline std::string slice(std::string_view text, unsigned pick) {
  if (text.empty()) return "";
  std::size_t begin = (pick * 7919u) % text.size();
  while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
  std::size_t end = std::min(text.size(), begin + 1 + pick % 12);
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return std::string(text.substr(begin, end - begin));
}

// The number of lines of `text`, ended by LF, CR LF or a lone CR.
inline std::size_t line_count(std::string_view text) {
  std::size_t lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

}  // namespace vs::fuzz
