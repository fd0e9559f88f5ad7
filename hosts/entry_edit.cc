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
  const std::size_t feed = text.find('\n');
  if (feed != std::string_view::npos && feed > 0 && text[feed - 1] == '\r') return "\r\n";
  return "\n";
}

}  // namespace vs::hosts
