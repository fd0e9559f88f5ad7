#pragma once

// Globs over paths below a checked folder, written with "/" between names:
// "*" stands for any run of characters within one name, "?" for one
// character (a code point), and a segment that is exactly "**" for any
// number of whole names, none included. Any other character stands for
// itself; there is no escape. Empty segments are dropped ("a//b/" is "a/b"),
// and so is a leading "./" ("./api/**" is "api/**").
// A glob matches a path when it matches the whole path.
//
// Matching takes time proportional to the number of glob segments times the
// number of path names times the cost of one name against one segment, which
// is at most the product of their lengths: no input makes it backtrack
// exponentially ("**/**/**/x", "*a*a*a*b").

#include <string>
#include <string_view>
#include <vector>

namespace vs {

// How names compare: byte for byte (code point for code point), or, where
// the platform's file names ignore case, after simple case folding.
enum class NameCase { kExact, kIgnore };

class PathGlob {
 public:
  PathGlob(std::string_view glob, NameCase name_case);

  // True when the glob matches all of `path` ("/"-separated names, valid
  // UTF-8; anything else is compared as it is).
  bool matches(std::string_view path) const;

 private:
  friend class PathFilter;
  // The same for a path already split into names (folded as this glob's are).
  bool matches_names(const std::vector<std::u32string>& names) const;

  struct Segment {
    bool any_names = false;  // "**"
    std::u32string pattern;  // folded when case is ignored
  };
  std::vector<Segment> segments_;
  NameCase name_case_;
};

// A list of globs: a path is excluded when any of them matches it. An empty
// list excludes nothing.
class PathFilter {
 public:
  PathFilter() = default;
  PathFilter(const std::vector<std::string>& globs, NameCase name_case);

  bool empty() const { return globs_.empty(); }
  bool excludes(std::string_view path) const;

 private:
  std::vector<PathGlob> globs_;
  NameCase name_case_ = NameCase::kExact;
};

// The name case of the platform this program runs on.
NameCase platform_name_case();

}  // namespace vs
