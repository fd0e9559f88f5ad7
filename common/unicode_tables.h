#pragma once

// Character data behind common/unicode.h, generated from the Unicode
// Character Database into common/unicode_tables.cc by
// tools/gen_unicode_tables.py. Only common/unicode.cc and the cross-checks
// look at these tables; everyone else asks common/unicode.h.

#include <cstdint>
#include <span>
#include <string_view>

namespace vs::unicode::tables {

// Version of the Unicode Character Database the tables were generated from.
extern const std::string_view kUnicodeVersion;

// Properties of U+0000 to U+00FF, one bit each, so the common characters
// never reach a binary search.
enum Latin1Property : std::uint8_t {
  kWhiteSpaceBit = 0x01,
  kAlphabeticBit = 0x02,
  kNumericBit = 0x04,
  kWordBit = 0x08,
  kCasedBit = 0x10,
  kCaseIgnorableBit = 0x20,
};
extern const std::uint8_t kLatin1Properties[256];

// An inclusive range of code points. A property table is a list of ranges,
// sorted, disjoint and not adjacent.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

extern const std::span<const CodePointRange> kWhiteSpace;
extern const std::span<const CodePointRange> kAlphabetic;
extern const std::span<const CodePointRange> kNumeric;        // gc Nd, Nl, No
extern const std::span<const CodePointRange> kWordCharacter;  // Alphabetic, M*, Nd, Pc, Join_Control
extern const std::span<const CodePointRange> kCased;
extern const std::span<const CodePointRange> kCaseIgnorable;

// A run of one-to-one case mappings: the code points first, first + stride,
// first + 2 * stride, ... up to last map to themselves plus delta; the code
// points between them (stride 2) are not part of the run. Runs are sorted
// by first and do not overlap.
struct CaseMappingRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

// Full default lower-case mapping, split into the one-to-one part and the
// code points that lower-case to more than one character (sorted).
struct MultiCharacterMapping {
  char32_t code_point;
  std::string_view utf8;
};
extern const std::span<const CaseMappingRun> kLowerCase;
extern const std::span<const MultiCharacterMapping> kLowerCaseMultiple;

// Simple case folding (CaseFolding.txt statuses C and S).
extern const std::span<const CaseMappingRun> kSimpleCaseFold;

}  // namespace vs::unicode::tables
