#pragma once

// Tests on eight bytes at once, held as the lanes of a 64-bit word. Each test
// returns a word in which exactly the high bit of every passing lane is set.
// No test lets a carry or borrow cross from one lane into the next, so the
// results are exact per lane, not only "some lane passes".

#include <bit>
#include <cstdint>
#include <cstring>

namespace vs::lanes {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x8080808080808080;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

// Whether lane i holds the byte at address + i and lane 0 is the lowest one,
// which code that shifts lanes or reads the first or last lane relies on.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

inline std::uint64_t load(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// All bits of the lanes below the lowest lane marked in `lanes` (not zero);
// lane order as in memory on little-endian machines only.
inline std::uint64_t below_first(std::uint64_t lanes) {
  return ((lanes & (0 - lanes)) >> 7) - 1;
}

// Lanes holding a byte of 0x80 or above.
inline std::uint64_t non_ascii(std::uint64_t word) { return word & kHigh; }

// Lanes equal to `byte`.
inline std::uint64_t equal(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Lanes in [lo, hi], for a word of ASCII lanes only and 1 <= lo <= hi <= 0x7F.
inline std::uint64_t in_range(std::uint64_t word, unsigned char lo, unsigned char hi) {
  return (word + kOnes * (0x80u - lo)) & ~(word + kOnes * (0x7Fu - hi)) & kHigh;
}

// ASCII White_Space lanes (U+0009 to U+000D, U+0020); ASCII words only.
inline std::uint64_t ascii_white_space(std::uint64_t word) {
  return in_range(word, 0x09, 0x0D) | equal(word, ' ');
}

// ASCII letters and digits; ASCII words only. Setting bit 5 maps A-Z onto
// a-z and no other ASCII byte into that range.
inline std::uint64_t ascii_alphanumeric(std::uint64_t word) {
  return in_range(word, '0', '9') | in_range(word | (kOnes * 0x20), 'a', 'z');
}

}  // namespace vs::lanes
