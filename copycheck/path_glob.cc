#include "copycheck/path_glob.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/unicode.h"
#include "platform/platform.h"

namespace vs {
namespace {

// The "/"-separated names of `text` as code points, empty names dropped,
// each folded when case is ignored.
std::vector<std::u32string> split_names(std::string_view text, NameCase name_case) {
  std::string valid;
  if (!unicode::is_valid_utf8(text)) {
    valid = unicode::to_lossy_utf8(text);
    text = valid;
  }
  std::vector<std::u32string> names(1);
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = unicode::decode_next(text, at);
    if (c == U'/') {
      if (!names.back().empty()) names.emplace_back();
      continue;
    }
    names.back() += name_case == NameCase::kIgnore ? unicode::simple_case_fold(c) : c;
  }
  if (names.back().empty()) names.pop_back();
  return names;
}

// Wildcard match of one name: "*" any run, "?" one code point. Greedy with
// one resume point, the last "*" seen: a later "*" can absorb whatever an
// earlier one could, so trying the last one again is enough. At most
// |pattern| x |name| steps.
bool name_matches(std::u32string_view pattern, std::u32string_view name) {
  constexpr std::size_t kNone = std::u32string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNone;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != kNone) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

PathGlob::PathGlob(std::string_view glob, NameCase name_case) : name_case_(name_case) {
  // Paths below the checked folder never start with a "." name, while a
  // glob typed as "./api/**" means the folder's own api: the prefix goes.
  while (glob.starts_with("./")) glob.remove_prefix(2);
  for (std::u32string& name : split_names(glob, name_case)) {
    const bool any_names = name == U"**";
    segments_.push_back(Segment{any_names, std::move(name)});
  }
}

// The glob's segments as the states of a non-deterministic automaton: state
// i means "segments before i have matched the names so far". A "**" state
// may also be skipped, or may take a name and stay. Each name moves the set
// of states forward once, so no choice is ever retried.
bool PathGlob::matches(std::string_view path) const {
  return matches_names(split_names(path, name_case_));
}

bool PathGlob::matches_names(const std::vector<std::u32string>& names) const {
  const std::size_t count = segments_.size();
  std::vector<char> states(count + 1, 0);
  std::vector<char> next(count + 1, 0);
  const auto skip_any = [&](std::vector<char>& set) {
    for (std::size_t i = 0; i < count; ++i) {
      if (set[i] && segments_[i].any_names) set[i + 1] = 1;
    }
  };
  states[0] = 1;
  skip_any(states);
  for (const std::u32string& name : names) {
    std::fill(next.begin(), next.end(), 0);
    bool alive = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!states[i]) continue;
      if (segments_[i].any_names) {
        next[i] = 1;
        alive = true;
      } else if (name_matches(segments_[i].pattern, name)) {
        next[i + 1] = 1;
        alive = true;
      }
    }
    if (!alive) return false;
    skip_any(next);
    states.swap(next);
  }
  return states[count] != 0;
}

PathFilter::PathFilter(const std::vector<std::string>& globs, NameCase name_case)
    : name_case_(name_case) {
  for (const std::string& glob : globs) globs_.emplace_back(glob, name_case);
}

bool PathFilter::excludes(std::string_view path) const {
  if (globs_.empty()) return false;
  const std::vector<std::u32string> names = split_names(path, name_case_);
  for (const PathGlob& glob : globs_) {
    if (glob.matches_names(names)) return true;
  }
  return false;
}

NameCase platform_name_case() {
  return platform::file_names_ignore_case() ? NameCase::kIgnore : NameCase::kExact;
}

}  // namespace vs
