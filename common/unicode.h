#pragma once

// Unicode text rules shared by every subsystem. The property tables are
// generated from the Unicode Character Database by tools/gen_unicode_tables.py
// into common/unicode_tables.cc.

#include <cstddef>
#include <string>
#include <string_view>

namespace vs::unicode {

// Character properties.
bool is_white_space(char32_t c);    // White_Space
bool is_alphabetic(char32_t c);     // Alphabetic
bool is_numeric(char32_t c);        // general category Nd, Nl or No
bool is_alphanumeric(char32_t c);   // Alphabetic or Numeric
bool is_word_character(char32_t c); // Unicode regex \w: Alphabetic, M*, Nd, Pc, Join_Control

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Decodes the code point that starts at `pos` (< text.size()) in valid UTF-8
// and moves `pos` past it. Behaviour on invalid UTF-8 is unspecified (callers
// validate first); it never reads outside `text`.
char32_t decode_next(std::string_view text, std::size_t& pos);

// Decodes the code point that ends just before `pos` (> 0) in valid UTF-8 and
// moves `pos` to its first byte. Same contract on invalid UTF-8.
char32_t decode_previous(std::string_view text, std::size_t& pos);

// Appends the UTF-8 encoding of a scalar value; a surrogate or a value above
// U+10FFFF is appended as U+FFFD, so the output is always valid UTF-8.
void append_utf8(std::string& out, char32_t c);

// Converts bytes to text, replacing every maximal invalid subsequence by
// U+FFFD (for display only).
std::string to_lossy_utf8(std::string_view bytes);

// Number of scalar values in valid UTF-8 text.
std::size_t character_count(std::string_view text);

// Removes White_Space characters from both ends / from the end only.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Full Unicode default lower-case mapping (SpecialCasing unconditional
// mappings included), with the Final_Sigma rule for U+03A3. Not case folding.
// Bytes that are not well-formed UTF-8 are copied unchanged.
std::string to_lower(std::string_view text);

// Simple case folding of one code point (CaseFolding statuses C and S): two
// characters that fold to the same value match case-insensitively, so U+017F
// matches "s" and U+212A matches "k". Anything without a folding is returned
// unchanged.
char32_t simple_case_fold(char32_t c);

}  // namespace vs::unicode
