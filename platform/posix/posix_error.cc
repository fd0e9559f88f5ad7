#include "platform/posix/posix_error.h"

#include <cerrno>
#include <cstring>

namespace vs::platform {

OsError posix_error(int code) {
  // The program never calls setlocale, so strerror speaks the C locale.
  return OsError{std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"};
}

OsError last_posix_error() { return posix_error(errno); }

bool has_nul(const NativePath& path) {
  return path.native().find('\0') != std::string::npos;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
// Follows the well-formed byte sequences table of the Unicode standard.
std::size_t valid_sequence_length(const std::string& s, std::size_t i) {
  const auto byte = [&](std::size_t k) -> unsigned {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100u;
  };
  const unsigned b0 = byte(i);
  if (b0 < 0x80) return 1;
  const auto cont = [&](std::size_t k, unsigned lo, unsigned hi) {
    const unsigned b = byte(k);
    return b >= lo && b <= hi;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(i + 1, 0x80, 0xBF) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
    return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// Length of the maximal invalid prefix starting at s[i] (at least 1): the
// lead byte and the continuation bytes that could still have completed it.
std::size_t invalid_run_length(const std::string& s, std::size_t i) {
  const unsigned b0 = static_cast<unsigned char>(s[i]);
  std::size_t need = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  }
  std::size_t length = 1;
  for (std::size_t k = 0; k < need && i + length < s.size(); ++k) {
    const unsigned b = static_cast<unsigned char>(s[i + length]);
    if (b < lo || b > hi) break;
    ++length;
    lo = 0x80;
    hi = 0xBF;
  }
  return length;
}

}  // namespace

std::string bytes_to_text(const std::string& bytes, bool* valid) {
  std::string text;
  text.reserve(bytes.size());
  bool all_valid = true;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = valid_sequence_length(bytes, i);
    if (n > 0) {
      text.append(bytes, i, n);
      i += n;
      continue;
    }
    all_valid = false;
    text += "\xEF\xBF\xBD";
    i += invalid_run_length(bytes, i);
  }
  if (valid != nullptr) *valid = all_valid;
  return text;
}

}  // namespace vs::platform
