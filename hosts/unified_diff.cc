#include "hosts/unified_diff.h"

#include <algorithm>
#include <vector>

namespace vs::hosts {
namespace {

constexpr std::size_t kContext = 3;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    const std::size_t size = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

void add_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

// "start,count" as unified diffs write a range; an empty range names the
// line before it.
std::string range(std::size_t first, std::size_t count) {
  const std::size_t start = count == 0 ? first : first + 1;
  return std::to_string(start) + "," + std::to_string(count);
}

}  // namespace

std::string unified_diff(std::string_view before, std::string_view after, std::string_view label) {
  if (before == after) return "";
  const std::vector<std::string_view> old_lines = split_lines(before);
  const std::vector<std::string_view> new_lines = split_lines(after);
  std::size_t prefix = 0;
  while (prefix < old_lines.size() && prefix < new_lines.size() && old_lines[prefix] == new_lines[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < old_lines.size() - prefix && suffix < new_lines.size() - prefix &&
         old_lines[old_lines.size() - 1 - suffix] == new_lines[new_lines.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::size_t lead = std::min(prefix, kContext);
  const std::size_t trail = std::min(suffix, kContext);
  const std::size_t first = prefix - lead;
  const std::size_t old_count = old_lines.size() - prefix - suffix + lead + trail;
  const std::size_t new_count = new_lines.size() - prefix - suffix + lead + trail;
  std::string out = "--- " + std::string(label) + "\n+++ " + std::string(label) + "\n";
  out += "@@ -" + range(first, old_count) + " +" + range(first, new_count) + " @@\n";
  for (std::size_t k = first; k < prefix; ++k) add_line(out, ' ', old_lines[k]);
  for (std::size_t k = prefix; k < old_lines.size() - suffix; ++k) add_line(out, '-', old_lines[k]);
  for (std::size_t k = prefix; k < new_lines.size() - suffix; ++k) add_line(out, '+', new_lines[k]);
  for (std::size_t k = old_lines.size() - suffix; k < old_lines.size() - suffix + trail; ++k) {
    add_line(out, ' ', old_lines[k]);
  }
  return out;
}

}  // namespace vs::hosts
