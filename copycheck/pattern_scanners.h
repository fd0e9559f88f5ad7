#pragma once

// Hand-written matchers for the fixed patterns of visible-text extraction.
//
// Each finder returns exactly what a leftmost-first regular-expression search
// for its pattern returns when started at byte `from`: the first match that
// begins at or after `from`, or nothing when the text holds no further match.
// Iterating with `from` set to the previous match's end gives the engine's
// non-overlapping matches. Every finder runs in time linear in the bytes it
// looks at and without recursion, whatever the input.
//
// Pattern semantics are Unicode ones: a case-insensitive letter L matches
// every character whose simple case folding is L (so U+017F matches "s" and
// U+212A matches "k"); \b is the Unicode word boundary; \s is White_Space;
// "." and negated classes match any character, line breaks included. Texts
// are valid UTF-8; offsets are byte offsets and always fall on character
// boundaries.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vs {

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The union of `spans`: sorted by start and merged where they overlap or
// touch, so their ends are in order too.
std::vector<Span> span_union(std::vector<Span> spans);

struct ElementMatch {
  std::size_t begin = 0;          // the "<" of the opening tag
  std::size_t content_begin = 0;  // just after the opening tag's ">"
  std::size_t content_end = 0;    // the "<" of the closing tag
  std::size_t end = 0;            // just after the closing tag's ">"
};

// Pattern: (?is)<NAME\b[^>]*>(.*?)</NAME\s*>
// `name` is lower-case ASCII letters and digits and ends in a word character;
// its letters match case-insensitively, its digits only themselves. Group 1
// is [content_begin, content_end).
std::optional<ElementMatch> find_element(std::string_view text, std::string_view name,
                                         std::size_t from);

// Pattern: (?s)<!--.*?-->
std::optional<Span> find_comment(std::string_view text, std::size_t from);

// Pattern: (?s)<[^>]*>
std::optional<Span> find_tag(std::string_view text, std::size_t from);

// One match of the character reference pattern
//   (?i)&#(x[0-9a-f]+|[0-9]+);|&([a-z]+);
// anchored at a given "&", and what it stands for.
struct CharacterReference {
  std::size_t length = 0;           // bytes matched; 0 when nothing matches here
  std::optional<char32_t> decoded;  // the character, or nothing when the match stays as written
};

// Matches the reference pattern at `pos` (text[pos] is "&"). A numeric
// reference decodes to its value when that fits in 32 bits (leading zeros
// allowed) and is a Unicode scalar value, U+0000 included. A named one
// decodes when its ASCII-lower-cased name is amp, lt, gt, quot, apos or nbsp
// (nbsp gives U+0020). Any other match stays as written.
CharacterReference match_character_reference(std::string_view text, std::size_t pos);

}  // namespace vs
