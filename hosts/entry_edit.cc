/*
 * Compares two versions of an entry, lists the differences as steps and carries those steps out on
 * a parsed value. The other helpers work on plain text: replacing byte ranges, putting a position
 * before a message and finding the line end in use. None of them keeps state between calls.
 */
#include "hosts/entry_edit.h"

#include <algorithm>

namespace vs::hosts {

std::string apply_splices(std::string_view text, std::vector<Splice> splices) {
  // Going from the highest offset down keeps the remaining offsets valid: with splices at 2 and
  // 10, the one at 10 cannot move the byte at 2.
  std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.at > b.at; });
  std::string result(text);
  for (const Splice& splice : splices) result.replace(splice.at, splice.erase, splice.insert);
  return result;
}

std::vector<OwnedStep> owned_steps(const JsonValue& old, const JsonValue& ours) {
  std::vector<OwnedStep> steps;
  for (auto it = ours.begin(); it != ours.end(); ++it) {
    const JsonValue* had = find_member(old, it.key());
    if (it.key() != "env" || had == nullptr || !had->is_object()) {
      if (had == nullptr || *had != it.value()) steps.push_back({{it.key()}, it.value()});
      continue;
    }
    const std::string variable(kDataHomeVariable);
    const JsonValue* wanted = find_member(it.value(), variable);
    const JsonValue* present = find_member(*had, variable);
    if (wanted != nullptr && (present == nullptr || *present != *wanted)) {
      steps.push_back({{"env", variable}, *wanted});
    } else if (wanted == nullptr && present != nullptr) {
      steps.push_back({{"env", variable}, std::nullopt});
    }
  }
  // The loop visits only members of `ours`, so a variable left over in `old` needs this separate
  // look when `ours` has no "env".
  if (find_member(ours, "env") == nullptr) {
    const JsonValue* had = find_member(old, "env");
    if (had != nullptr && find_member(*had, kDataHomeVariable) != nullptr) {
      steps.push_back({{"env", std::string(kDataHomeVariable)}, std::nullopt});
    }
  }
  return steps;
}

JsonValue with_steps(JsonValue entry, const std::vector<OwnedStep>& steps) {
  for (const OwnedStep& step : steps) {
    // With a one-key path, front() and back() are the same key, so back() names the member to
    // change either way.
    JsonValue& object = step.path.size() == 1 ? entry : entry[step.path.front()];
    if (step.value) {
      object[step.path.back()] = *step.value;
    } else {
      object.erase(step.path.back());
    }
  }
  return entry;
}

std::string located(std::size_t line, std::size_t column, std::string_view what) {
  return std::to_string(line) + ":" + std::to_string(column) + ": " + std::string(what);
}

std::string_view line_end_of(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos || text[end] == '\n') return "\n";
  // The bound is tested first, so a text ending in CR, such as "a\r", gives "\r".
  return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace vs::hosts
