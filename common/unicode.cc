#include "common/unicode.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/unicode_tables.h"

namespace vs::unicode {
namespace {

using tables::CaseMappingRun;
using tables::CodePointRange;

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kSmallFinalSigma = 0x03C2;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

unsigned char byte_at(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]);
}

std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Returns the position of the first byte at or after `pos` that is not ASCII,
// or text.size(). Eight bytes are tested at a time.
std::size_t skip_ascii(std::string_view text, std::size_t pos) {
  while (pos + 8 <= text.size() && (load_word(text.data() + pos) & kHighBits) == 0) {
    pos += 8;
  }
  while (pos < text.size() && byte_at(text, pos) < 0x80) {
    ++pos;
  }
  return pos;
}

// One step of strict UTF-8 decoding. The well-formed byte sequences are:
//   00..7F
//   C2..DF 80..BF
//   E0 A0..BF 80..BF | E1..EC 80..BF 80..BF | ED 80..9F 80..BF | EE..EF 80..BF 80..BF
//   F0 90..BF 80..BF 80..BF | F1..F3 80..BF 80..BF 80..BF | F4 80..8F 80..BF 80..BF
// which rules out overlong forms, surrogates and values above U+10FFFF. An
// ill-formed sequence is reported with the length of its maximal subpart:
// the longest prefix that could still begin a well-formed sequence, at least
// one byte. The step never reads past the end of `text`.
struct Step {
  char32_t code_point;  // meaningful only when `valid`
  std::size_t length;
  bool valid;
};

Step decode_step(std::string_view text, std::size_t pos) {
  const unsigned char lead = byte_at(text, pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) return {0, i, false};
    const unsigned char next = byte_at(text, pos + i);
    if (next < low || next > high) return {0, i, false};
    value = (value << 6) | (next & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {value, length, true};
}

bool in_table(std::span<const CodePointRange> table, char32_t c) {
  const auto range = std::lower_bound(
      table.begin(), table.end(), c,
      [](const CodePointRange& r, char32_t value) { return r.last < value; });
  return range != table.end() && range->first <= c;
}

bool has_property(char32_t c, tables::Latin1Property bit,
                  std::span<const CodePointRange> table) {
  if (c < 0x100) return (tables::kLatin1Properties[c] & bit) != 0;
  return in_table(table, c);
}

bool is_cased(char32_t c) {
  return has_property(c, tables::kCasedBit, tables::kCased);
}

bool is_case_ignorable(char32_t c) {
  return has_property(c, tables::kCaseIgnorableBit, tables::kCaseIgnorable);
}

// Returns what the runs map `c` to, or `c` itself when no run covers it.
char32_t map_by_runs(std::span<const CaseMappingRun> runs, char32_t c) {
  auto run = std::upper_bound(
      runs.begin(), runs.end(), c,
      [](char32_t value, const CaseMappingRun& r) { return value < r.first; });
  if (run == runs.begin()) return c;
  --run;
  if (c > run->last || (c - run->first) % run->stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

// The lower-case mapping of `c` when it has more than one character, else "".
std::string_view multi_character_lower(char32_t c) {
  const auto mappings = tables::kLowerCaseMultiple;
  const auto found = std::lower_bound(
      mappings.begin(), mappings.end(), c,
      [](const tables::MultiCharacterMapping& m, char32_t value) { return m.code_point < value; });
  if (found == mappings.end() || found->code_point != c) return {};
  return found->utf8;
}

// Whether the nearest character before `pos` that is not case-ignorable is
// cased. A character that is both is skipped, as the common implementations
// of the Final_Sigma context do.
bool cased_letter_before(std::string_view text, std::size_t pos) {
  while (pos > 0) {
    const char32_t c = decode_previous(text, pos);
    if (!is_case_ignorable(c)) return is_cased(c);
  }
  return false;
}

bool cased_letter_after(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const char32_t c = decode_next(text, pos);
    if (!is_case_ignorable(c)) return is_cased(c);
  }
  return false;
}

// Final_Sigma for the capital sigma at text[start, end): it ends a word when
// a cased letter comes before it and none comes after it, case-ignorable
// characters (apostrophes, marks, ...) skipped on both sides.
char32_t lower_sigma(std::string_view text, std::size_t start, std::size_t end) {
  const bool final = cased_letter_before(text, start) && !cased_letter_after(text, end);
  return final ? kSmallFinalSigma : kSmallSigma;
}

// Lower-cases the ASCII bytes of `word` (all below 0x80): a byte gets bit 0x20
// when it lies in 'A'..'Z'. The additions cannot carry between bytes.
std::uint64_t lower_ascii_word(std::uint64_t word) {
  const std::uint64_t at_least_a = word + (0x80 - 'A') * kEveryByte;
  const std::uint64_t above_z = word + (0x80 - 'Z' - 1) * kEveryByte;
  const std::uint64_t upper = at_least_a & ~above_z & kHighBits;
  return word | (upper >> 2);
}

// Appends text[pos, end), all ASCII, lower-cased.
void append_lower_ascii(std::string& out, std::string_view text, std::size_t pos,
                        std::size_t end) {
  for (; pos + 8 <= end; pos += 8) {
    const std::uint64_t word = lower_ascii_word(load_word(text.data() + pos));
    char bytes[8];
    std::memcpy(bytes, &word, sizeof bytes);
    out.append(bytes, sizeof bytes);
  }
  for (; pos < end; ++pos) {
    const char c = text[pos];
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
  }
}

// Appends the lower-case form of the well-formed character `step` at `pos`.
void append_lower_character(std::string& out, std::string_view text, std::size_t pos,
                            const Step& step) {
  const char32_t c = step.code_point;
  if (c == kCapitalSigma) {
    append_utf8(out, lower_sigma(text, pos, pos + step.length));
    return;
  }
  const char32_t lower = map_by_runs(tables::kLowerCase, c);
  if (lower != c) {
    append_utf8(out, lower);
    return;
  }
  const std::string_view multiple = multi_character_lower(c);
  out.append(multiple.empty() ? text.substr(pos, step.length) : multiple);
}

}  // namespace

bool is_white_space(char32_t c) {
  return has_property(c, tables::kWhiteSpaceBit, tables::kWhiteSpace);
}

bool is_alphabetic(char32_t c) {
  return has_property(c, tables::kAlphabeticBit, tables::kAlphabetic);
}

bool is_numeric(char32_t c) {
  return has_property(c, tables::kNumericBit, tables::kNumeric);
}

bool is_alphanumeric(char32_t c) {
  return is_alphabetic(c) || is_numeric(c);
}

bool is_word_character(char32_t c) {
  return has_property(c, tables::kWordBit, tables::kWordCharacter);
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = skip_ascii(bytes, 0);
  while (pos < bytes.size()) {
    const Step step = decode_step(bytes, pos);
    if (!step.valid) return false;
    pos = skip_ascii(bytes, pos + step.length);
  }
  return true;
}

char32_t decode_next(std::string_view text, std::size_t& pos) {
  const Step step = decode_step(text, pos);
  pos += step.length;
  return step.valid ? step.code_point : kReplacementCharacter;
}

char32_t decode_previous(std::string_view text, std::size_t& pos) {
  // The first byte lies at most three continuation bytes back.
  const std::size_t limit = pos >= 4 ? pos - 4 : 0;
  std::size_t start = pos - 1;
  while (start > limit && (byte_at(text, start) & 0xC0) == 0x80) {
    --start;
  }
  const Step step = decode_step(text, start);
  if (step.valid && start + step.length == pos) {
    pos = start;
    return step.code_point;
  }
  pos -= 1;
  return kReplacementCharacter;
}

void append_utf8(std::string& out, char32_t c) {
  if (c >= 0xD800 && (c <= 0xDFFF || c > 0x10FFFF)) c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string to_lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t ascii_end = skip_ascii(bytes, pos);
    out.append(bytes.substr(pos, ascii_end - pos));
    pos = ascii_end;
    if (pos == bytes.size()) break;
    const Step step = decode_step(bytes, pos);
    out.append(step.valid ? bytes.substr(pos, step.length) : kReplacementUtf8);
    pos += step.length;
  }
  return out;
}

std::size_t character_count(std::string_view text) {
  // Every byte but a continuation byte (10xxxxxx) starts a character.
  std::size_t count = 0;
  std::size_t pos = 0;
  for (; pos + 8 <= text.size(); pos += 8) {
    const std::uint64_t word = load_word(text.data() + pos);
    const std::uint64_t continuation = word & ~(word << 1) & kHighBits;
    count += 8 - static_cast<std::size_t>(std::popcount(continuation));
  }
  for (; pos < text.size(); ++pos) {
    if ((byte_at(text, pos) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_white_space(decode_next(text, next))) break;
    start = next;
  }
  return trim_white_space_end(text.substr(start));
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t previous = end;
    if (!is_white_space(decode_previous(text, previous))) break;
    end = previous;
  }
  return text.substr(0, end);
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t ascii_end = skip_ascii(text, pos);
    append_lower_ascii(out, text, pos, ascii_end);
    pos = ascii_end;
    if (pos == text.size()) break;
    const Step step = decode_step(text, pos);
    if (step.valid) {
      append_lower_character(out, text, pos, step);
    } else {
      out.append(text.substr(pos, step.length));
    }
    pos += step.length;
  }
  return out;
}

char32_t simple_case_fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  return map_by_runs(tables::kSimpleCaseFold, c);
}

}  // namespace vs::unicode
