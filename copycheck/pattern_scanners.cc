#include "copycheck/pattern_scanners.h"

#include <algorithm>
#include <cstdint>

#include "common/unicode.h"

namespace vs {

std::vector<Span> span_union(std::vector<Span> spans) {
  const auto by_begin = [](const Span& a, const Span& b) { return a.begin < b.begin; };
  if (!std::is_sorted(spans.begin(), spans.end(), by_begin)) {
    std::sort(spans.begin(), spans.end(), by_begin);
  }
  std::vector<Span> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}
namespace {

constexpr std::size_t kNone = std::string_view::npos;

unsigned char ascii_lower(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
}

// First "<" at or after `from` whose next byte exists and satisfies
// `accepts`, or kNone. memchr finds each "<".
template <typename Accepts>
std::size_t find_open_angle(std::string_view text, std::size_t from, Accepts accepts) {
  for (std::size_t pos = text.find('<', from); pos != kNone; pos = text.find('<', pos + 1)) {
    if (pos + 1 < text.size() && accepts(text[pos + 1])) return pos;
  }
  return kNone;
}

// First "-->" at or after `from`, or kNone; memchr finds each "-".
std::size_t find_comment_end(std::string_view text, std::size_t from) {
  for (std::size_t pos = text.find('-', from); pos != kNone; pos = text.find('-', pos + 1)) {
    if (text.size() - pos < 3) return kNone;
    if (text[pos + 1] == '-' && text[pos + 2] == '>') return pos;
  }
  return kNone;
}

// The simple case folding of the character at `pos`; moves `pos` past it.
char32_t next_folded(std::string_view text, std::size_t& pos) {
  const unsigned char byte = ascii_lower(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return byte;
  }
  return unicode::simple_case_fold(unicode::decode_next(text, pos));
}

// Matches `name` at `pos`, each text character by its simple case folding
// (digits fold only to themselves). The end of the match, or kNone.
std::size_t match_name(std::string_view text, std::string_view name, std::size_t pos) {
  for (const char expected : name) {
    if (pos >= text.size()) return kNone;
    if (next_folded(text, pos) != static_cast<unsigned char>(expected)) return kNone;
  }
  return pos;
}

// True when a word character starts at `pos`. After a name that ends in a
// word character, \b holds exactly when this is false.
bool word_character_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return false;
  return unicode::is_word_character(unicode::decode_next(text, pos));
}

// Position after the White_Space run that starts at `pos`.
std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!unicode::is_white_space(unicode::decode_next(text, next))) break;
    pos = next;
  }
  return pos;
}

// First "</NAME\s*>" that starts at or after `from`.
std::optional<Span> find_closing_tag(std::string_view text, std::string_view name,
                                     std::size_t from) {
  const auto slash = [](char next) { return next == '/'; };
  for (std::size_t pos = find_open_angle(text, from, slash); pos != kNone;
       pos = find_open_angle(text, pos + 1, slash)) {
    std::size_t after = match_name(text, name, pos + 2);
    if (after == kNone) continue;
    after = skip_white_space(text, after);
    if (after < text.size() && text[after] == '>') return Span{pos, after + 1};
  }
  return std::nullopt;
}

// A run of characters whose simple case folding satisfies `accepts`, from
// `pos`; returns the run's end.
template <typename Accepts>
std::size_t folded_run(std::string_view text, std::size_t pos, Accepts accepts) {
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!accepts(next_folded(text, next))) break;
    pos = next;
  }
  return pos;
}

bool is_decimal_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char32_t c) { return is_decimal_digit(c) || (c >= 'a' && c <= 'f'); }
bool is_name_letter(char32_t c) { return c >= 'a' && c <= 'z'; }

// The reference's value from digits that are all ASCII (nothing outside ASCII
// folds to a digit or to a-f), when it fits in 32 bits and is a scalar value.
std::optional<char32_t> numeric_value(std::string_view digits, unsigned base) {
  std::uint64_t value = 0;
  for (const char digit : digits) {
    const auto lower = static_cast<unsigned char>(digit | 0x20);
    const unsigned d = is_decimal_digit(lower) ? lower - '0' : lower - 'a' + 10;
    value = value * base + d;
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// Decoded names, compared after ASCII lower-casing.
struct NamedReference {
  std::string_view name;
  char32_t value;
};
constexpr NamedReference kNamedReferences[] = {
    {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U' '},
};

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != static_cast<unsigned char>(lower[i])) return false;
  }
  return true;
}

std::optional<char32_t> named_value(std::string_view name) {
  for (const NamedReference& entry : kNamedReferences) {
    if (equals_ignoring_ascii_case(name, entry.name)) return entry.value;
  }
  return std::nullopt;
}

// "&#" at `pos`: the first alternative, x[0-9a-f]+ or [0-9]+, then ";".
// When it fails the second alternative cannot match either ("#" is no letter).
CharacterReference match_numeric_reference(std::string_view text, std::size_t pos) {
  std::size_t start = pos + 2;
  std::size_t x_end = start;
  const bool hex = start < text.size() && next_folded(text, x_end) == U'x';
  if (hex) start = x_end;
  const std::size_t end = hex ? folded_run(text, start, is_hex_digit)
                              : folded_run(text, start, is_decimal_digit);
  if (end == start || end >= text.size() || text[end] != ';') return {};
  return {end + 1 - pos, numeric_value(text.substr(start, end - start), hex ? 16 : 10)};
}

}  // namespace

// Scanner for (?is)<NAME\b[^>]*>(.*?)</NAME\s*>.
//
// For each "<" from `from` on: NAME (case-insensitive), then \b, which after a
// name ending in a word character means "no word character follows". [^>]*>
// can only end at the first ">" after the name. The lazy (.*?) then ends at
// the first closing tag at or after that point. When a candidate has no ">"
// or no closing tag after it, no later candidate can have one either (their
// opening tags end at the same ">" or later), so the search stops instead of
// rescanning: every byte is examined a bounded number of times.
std::optional<ElementMatch> find_element(std::string_view text, std::string_view name,
                                         std::size_t from) {
  // Only a "<" before the name's first letter, or before a character outside
  // ASCII (which may fold to it), can start a match.
  const unsigned char first = static_cast<unsigned char>(name[0]);
  const auto may_start_name = [first](char next) {
    return ascii_lower(next) == first || static_cast<unsigned char>(next) >= 0xC0;
  };
  for (std::size_t pos = find_open_angle(text, from, may_start_name); pos != kNone;
       pos = find_open_angle(text, pos + 1, may_start_name)) {
    const std::size_t after_name = match_name(text, name, pos + 1);
    if (after_name == kNone || word_character_at(text, after_name)) continue;
    const std::size_t gt = text.find('>', after_name);
    if (gt == kNone) return std::nullopt;
    const std::optional<Span> closing = find_closing_tag(text, name, gt + 1);
    if (!closing) return std::nullopt;
    return ElementMatch{pos, gt + 1, closing->begin, closing->end};
  }
  return std::nullopt;
}

// Scanner for (?s)<!--.*?-->: the first "<!--", then the first "-->" that
// starts after it. Without a "-->" there, no later "<!--" has one either.
std::optional<Span> find_comment(std::string_view text, std::size_t from) {
  const auto bang = [](char next) { return next == '!'; };
  std::size_t open = find_open_angle(text, from, bang);
  while (open != kNone && text.substr(open, 4) != "<!--") {
    open = find_open_angle(text, open + 1, bang);
  }
  if (open == kNone) return std::nullopt;
  const std::size_t close = find_comment_end(text, open + 4);
  if (close == kNone) return std::nullopt;
  return Span{open, close + 3};
}

// Scanner for (?s)<[^>]*>: the first "<", then the first ">" after it.
// Without a ">" there, no later "<" has one either.
std::optional<Span> find_tag(std::string_view text, std::size_t from) {
  const std::size_t open = text.find('<', from);
  if (open == kNone) return std::nullopt;
  const std::size_t close = text.find('>', open + 1);
  if (close == kNone) return std::nullopt;
  return Span{open, close + 1};
}

// Scanner for (?i)&#(x[0-9a-f]+|[0-9]+);|&([a-z]+); anchored at `pos`.
// Case-insensitive classes accept every character whose simple case folding
// lies in the class: [a-z] also takes A-Z, U+017F and U+212A; [0-9a-f] takes
// A-F; "x" takes "X". The greedy runs stop at the first character outside
// their class, and ";" is in none of them, so no backtracking can help.
CharacterReference match_character_reference(std::string_view text, std::size_t pos) {
  if (pos + 1 >= text.size()) return {};
  if (text[pos + 1] == '#') return match_numeric_reference(text, pos);
  const std::size_t end = folded_run(text, pos + 1, is_name_letter);
  if (end == pos + 1 || end >= text.size() || text[end] != ';') return {};
  return {end + 1 - pos, named_value(text.substr(pos + 1, end - pos - 1))};
}

}  // namespace vs
