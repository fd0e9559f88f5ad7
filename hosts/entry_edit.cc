#include "hosts/entry_edit.h"

#include <algorithm>

namespace vs::hosts {

std::string apply_splices(std::string_view text, std::vector<Splice> splices) {
  std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.at > b.at; });
  std::string result(text);
  for (const Splice& splice : splices) result.replace(splice.at, splice.erase, splice.insert);
  return result;
}

std::string located(std::size_t line, std::size_t column, std::string_view what) {
  return std::to_string(line) + ":" + std::to_string(column) + ": " + std::string(what);
}

std::string_view line_end_of(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos || text[end] == '\n') return "\n";
  return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace vs::hosts
