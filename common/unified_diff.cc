#include "common/unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vs {
namespace {

constexpr std::size_t kContext = 3;
// Above this many cells the matching table is not built; the changed lines
// are then shown as removed and added.
constexpr std::size_t kMatchingCells = 4'000'000;

struct Line {
  std::string_view text;  // without its line feed
  bool ends = true;       // false for a last line without a line feed
  bool operator==(const Line&) const = default;
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    std::size_t feed = text.find('\n');
    if (feed == std::string_view::npos) {
      lines.push_back(Line{text, false});
      break;
    }
    lines.push_back(Line{text.substr(0, feed), true});
    text.remove_prefix(feed + 1);
  }
  return lines;
}

// One step of the edit script, with the line positions before it.
struct Step {
  char mark;  // ' ', '-' or '+'
  std::size_t before;
  std::size_t after;
};

// The steps over [b0, b1) of `before` and [a0, a1) of `after`, matched by a
// longest common subsequence (removals before additions where both fit).
void match_lines(const std::vector<Line>& before, std::size_t b0, std::size_t b1,
                 const std::vector<Line>& after, std::size_t a0, std::size_t a1,
                 std::vector<Step>& steps) {
  const std::size_t rows = b1 - b0;
  const std::size_t columns = a1 - a0;
  std::vector<std::uint32_t> common;
  const bool matched = (rows + 1) * (columns + 1) <= kMatchingCells;
  if (matched) {
    // common[i][j]: the longest common subsequence of the lines from i and j on.
    common.assign((rows + 1) * (columns + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
      return common[i * (columns + 1) + j];
    };
    for (std::size_t i = rows; i-- > 0;) {
      for (std::size_t j = columns; j-- > 0;) {
        at(i, j) = before[b0 + i] == after[a0 + j] ? at(i + 1, j + 1) + 1
                                                   : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < rows || j < columns) {
    const std::size_t b = b0 + i;
    const std::size_t a = a0 + j;
    if (matched && i < rows && j < columns && before[b] == after[a]) {
      steps.push_back(Step{' ', b, a});
      ++i;
      ++j;
    } else if (i < rows && (!matched || j == columns ||
                            common[(i + 1) * (columns + 1) + j] >=
                                common[i * (columns + 1) + j + 1])) {
      steps.push_back(Step{'-', b, a});
      ++i;
    } else {
      steps.push_back(Step{'+', b, a});
      ++j;
    }
  }
}

std::vector<Step> edit_script(const std::vector<Line>& before, const std::vector<Line>& after) {
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
    ++prefix;
  }
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  std::vector<Step> steps;
  for (std::size_t k = 0; k < prefix; ++k) steps.push_back(Step{' ', k, k});
  match_lines(before, prefix, before.size() - suffix, after, prefix, after.size() - suffix,
              steps);
  for (std::size_t k = suffix; k > 0; --k) {
    steps.push_back(Step{' ', before.size() - k, after.size() - k});
  }
  return steps;
}

// "<start>,<count>" with the conventions of the form: ",1" left out, and a
// range of no lines named by the line before it.
std::string range_text(std::size_t first, std::size_t count) {
  std::string text = std::to_string(count == 0 ? first : first + 1);
  if (count != 1) text += "," + std::to_string(count);
  return text;
}

void write_hunk(const std::vector<Line>& before, const std::vector<Line>& after,
                const std::vector<Step>& steps, std::size_t begin, std::size_t end,
                std::string& out) {
  std::size_t removed = 0;
  std::size_t added = 0;
  for (std::size_t k = begin; k < end; ++k) {
    if (steps[k].mark != '+') ++removed;
    if (steps[k].mark != '-') ++added;
  }
  out += "@@ -" + range_text(steps[begin].before, removed) + " +" +
         range_text(steps[begin].after, added) + " @@\n";
  for (std::size_t k = begin; k < end; ++k) {
    const Line& line = steps[k].mark == '+' ? after[steps[k].after] : before[steps[k].before];
    out += steps[k].mark;
    out += line.text;
    out += '\n';
    if (!line.ends) out += "\\ No newline at end of file\n";
  }
}

}  // namespace

std::string unified_diff(std::string_view from_label, std::string_view to_label,
                         std::string_view before, std::string_view after) {
  if (before == after) return std::string();
  const std::vector<Line> old_lines = lines_of(before);
  const std::vector<Line> new_lines = lines_of(after);
  const std::vector<Step> steps = edit_script(old_lines, new_lines);

  std::string out = "--- " + std::string(from_label) + "\n+++ " + std::string(to_label) + "\n";
  // Hunks: each change with up to three unchanged lines on either side;
  // changes closer than twice that share one hunk.
  std::size_t k = 0;
  while (k < steps.size()) {
    while (k < steps.size() && steps[k].mark == ' ') ++k;
    if (k == steps.size()) break;
    std::size_t begin = k >= kContext ? k - kContext : 0;
    std::size_t last_change = k;
    for (std::size_t scan = k; scan < steps.size() && scan <= last_change + 2 * kContext + 1;
         ++scan) {
      if (steps[scan].mark != ' ') last_change = scan;
    }
    std::size_t end = std::min(steps.size(), last_change + 1 + kContext);
    write_hunk(old_lines, new_lines, steps, begin, end, out);
    k = last_change + 1;
  }
  return out;
}

}  // namespace vs
