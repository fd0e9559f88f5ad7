#include "common/unicode.h"

#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/escaped.h"

namespace vs::unicode {
namespace {

using test_support::escaped;

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

TEST(UnicodeWhiteSpace, IsExactlyTheListedSet) {
  const auto listed = [](char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
  };
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c), listed(c)) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST(UnicodeProperties, ClassifiesLettersNumbersMarksAndConnectors) {
  struct Case {
    char32_t c;
    bool alphabetic, numeric, word;
  };
  const Case cases[] = {
      {U'a', true, false, true},
      {U'Z', true, false, true},
      {U'7', false, true, true},
      {U'_', false, false, true},        // Pc
      {U'-', false, false, false},
      {U'\'', false, false, false},
      {0x00AA, true, false, true},       // feminine ordinal indicator, Lo
      {0x00B2, false, true, false},      // superscript two, No: numeric, not \w
      {0x00BD, false, true, false},      // vulgar fraction one half, No
      {0x00D7, false, false, false},     // multiplication sign
      {0x0301, false, false, true},      // combining acute accent, Mn
      {0x0345, true, false, true},       // combining ypogegrammeni, Mn and Alphabetic
      {0x0663, false, true, true},       // Arabic-Indic digit three, Nd
      {0x0903, true, false, true},       // Devanagari sign visarga, Mc
      {0x20DD, false, false, true},      // combining enclosing circle, Me
      {0x200B, false, false, false},     // zero width space
      {0x200D, false, false, true},      // zero width joiner, Join_Control
      {0x203F, false, false, true},      // undertie, Pc
      {0x2167, true, true, true},        // Roman numeral eight, Nl
      {0x3007, true, true, true},        // ideographic number zero, Nl
      {0x4E00, true, false, true},       // CJK ideograph
      {0xFFFD, false, false, false},
      {0x1D400, true, false, true},      // mathematical bold capital A
      {0x1F600, false, false, false},    // emoji
      {0x10FFFF, false, false, false},
      {0x110000, false, false, false},   // beyond Unicode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.c));
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
    EXPECT_EQ(is_numeric(c.c), c.numeric);
    EXPECT_EQ(is_alphanumeric(c.c), c.alphabetic || c.numeric);
    EXPECT_EQ(is_word_character(c.c), c.word);
  }
}

TEST(UnicodeTrim, RemovesWhiteSpaceFromBothEndsOrTheEndOnly) {
  struct Case {
    std::string_view text, both, end_only;
  };
  const Case cases[] = {
      {"", "", ""},
      {" \t\r\n", "", ""},
      {"plain", "plain", "plain"},
      {"  two  words \n", "two  words", "  two  words"},
      {"\u3000\u00A0x\u2028\u0085", "x", "\u3000\u00A0x"},
      {"\u2000\u200Ax\u202F\u205F\u1680", "x", "\u2000\u200Ax"},
      // Zero width space and the byte-order mark are not White_Space.
      {"\u200Bx\uFEFF", "\u200Bx\uFEFF", "\u200Bx\uFEFF"},
      // A lone 0x85 byte is not U+0085 and must not be taken for it.
      {"x\x85", "x\x85", "x\x85"},
      {"\xA0x", "\xA0x", "\xA0x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    EXPECT_EQ(trim_white_space(c.text), c.both);
    EXPECT_EQ(trim_white_space_end(c.text), c.end_only);
  }
}

TEST(UnicodeCharacterCount, CountsScalarValues) {
  struct Case {
    std::string_view text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\u0301", 2},                      // combining mark counts on its own
      {"\u00E9", 1},
      {"\U0001F600", 1},                   // astral: one scalar, two UTF-16 units
      {"\u20AC\U0001F600\u4E00a", 4},
      // Longer than one 8-byte block, characters straddling block edges.
      {"abcdefg\u00E9hijklm\U0001F600nopqrstuvw\u4E00xyz", 29},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(character_count(c.text), c.count) << escaped(c.text);
  }
}

TEST(UnicodeLower, MapsFullLowerCaseWithoutFolding) {
  struct Case {
    std::string_view text, lower;
  };
  const Case cases[] = {
      {"", ""},
      {"Hello, WORLD @[`{", "hello, world @[`{"},
      {"\u0130stanbul", "i\u0307stanbul"},        // capital I with dot above
      {"I", "i"},                                 // no locale rules
      {"STRASSE \u1E9E \u00DF", "strasse \u00DF \u00DF"},  // capital sharp s, no folding to "ss"
      {"\u01C5", "\u01C6"},                       // title-case digraph
      {"\u212A", "k"},                            // Kelvin sign
      {"\U00010400", "\U00010428"},               // Deseret, astral
      {"\u00C0\u00DE\u00D7", "\u00E0\u00FE\u00D7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_lower(c.text), c.lower) << escaped(c.text);
  }
}

TEST(UnicodeLower, MapsEveryAsciiByte) {
  std::string all;
  std::string expected;
  for (int b = 0; b < 0x80; ++b) {
    all.push_back(static_cast<char>(b));
    expected.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
  }
  EXPECT_EQ(to_lower(all), expected);
}

TEST(UnicodeLower, AppliesFinalSigmaAtTheEndOfAWord) {
  struct Case {
    std::string_view text, lower;
  };
  const Case cases[] = {
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},          // ΟΔΟΣ -> οδος
      {"\u039F\u0394\u039F\u03A3 \u0391", "\u03BF\u03B4\u03BF\u03C2 \u03B1"},
      {"\u03A3\u0391", "\u03C3\u03B1"},                                  // word start
      {"\u03A3", "\u03C3"},                                              // alone
      {"\u0391\u03A3\u0391", "\u03B1\u03C3\u03B1"},                      // inside
      {"\u03A3\u03A3", "\u03C3\u03C2"},
      {"1\u03A3", "1\u03C3"},                                            // no cased letter before
      {"\u0391\u03A31", "\u03B1\u03C21"},                                // a digit ends the word
      {"\u0391\u03A3.", "\u03B1\u03C2."},
      // Case-ignorable characters are skipped on both sides.
      {"\u0391'\u03A3", "\u03B1'\u03C2"},
      {"\u0391\u0301\u03A3", "\u03B1\u0301\u03C2"},
      {"\u0391\u03A3'", "\u03B1\u03C2'"},
      {"\u0391\u03A3'\u0391", "\u03B1\u03C3'\u03B1"},
      {"\u0391\u03A3\u0301\u0391", "\u03B1\u03C3\u0301\u03B1"},
      {"'\u03A3", "'\u03C3"},
      // Any cased letter counts, not only Greek ones.
      {"a\u03A3", "a\u03C2"},
      {"\u0391\u03A3b", "\u03B1\u03C3b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_lower(c.text), c.lower) << escaped(c.text);
  }
}

TEST(UnicodeLower, CopiesMalformedBytesUnchanged) {
  const std::string text = "A\xFF" "B\xC3\x80\xE2\x82" "C";
  EXPECT_EQ(to_lower(text), "a\xFF" "b\xC3\xA0\xE2\x82" "c");
}

TEST(UnicodeUtf8, ValidatesStrictly) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII text, longer than eight bytes", true},
      {"\x7F", true},
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},              // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", true},              // U+E000, just above them
      {"\xEF\xBF\xBF", true},
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {"abcdefghijklmnop\xE2\x82\xAC" "abcdefgh", true},
      // Overlong forms.
      {"\xC0\x80", false},
      {"\xC1\xBF", false},
      {"\xE0\x80\x80", false},
      {"\xE0\x9F\xBF", false},
      {"\xF0\x80\x80\x80", false},
      {"\xF0\x8F\xBF\xBF", false},
      // Surrogates.
      {"\xED\xA0\x80", false},
      {"\xED\xBF\xBF", false},
      // Above U+10FFFF and bytes that never occur.
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFE", false},
      {"\xFF", false},
      // Stray continuation bytes and broken sequences.
      {"\x80", false},
      {"a\xBF", false},
      {"\xC2" "A", false},
      {"\xE2\x82" "A", false},
      {"\xF0\x9F\x98" "A", false},
      {"\xE2\x82\xAC\x80", false},
      // Truncated at the end of the text.
      {"\xC2", false},
      {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},
      {"abcdefghijklmnop\xF0\x9F\x98", false},
      {"abcdefgh\xC0\x80" "abcdefgh", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << escaped(c.bytes);
  }
}

// Every scalar value encodes to valid UTF-8 that decodes back to it from
// either side; surrogates and values beyond U+10FFFF encode as U+FFFD.
TEST(UnicodeUtf8, EncodesAndDecodesEveryScalarValue) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c == 0xD800) c = 0xE000;
    const std::string text = "a" + utf8(c) + "b";
    ASSERT_TRUE(is_valid_utf8(text)) << escaped(text);
    std::size_t pos = 1;
    ASSERT_EQ(decode_next(text, pos), c) << escaped(text);
    ASSERT_EQ(pos, text.size() - 1);
    ASSERT_EQ(decode_previous(text, pos), c) << escaped(text);
    ASSERT_EQ(pos, 1u);
  }
  EXPECT_EQ(utf8(0x7F), "\x7F");
  EXPECT_EQ(utf8(0x80), "\xC2\x80");
  EXPECT_EQ(utf8(0x800), "\xE0\xA0\x80");
  EXPECT_EQ(utf8(0x10000), "\xF0\x90\x80\x80");
  EXPECT_EQ(utf8(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8(0xDFFF), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8(0x110000), "\xEF\xBF\xBD");
}

TEST(UnicodeUtf8, LossyConversionReplacesEachMaximalSubpart) {
  struct Case {
    std::string_view bytes, text;
  };
  const Case cases[] = {
      {"", ""},
      {"caf\u00E9 \U0001F600 \u20AC", "caf\u00E9 \U0001F600 \u20AC"},
      // A broken sequence is one U+FFFD; the byte that broke it starts anew.
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
       "a\uFFFD\uFFFD\uFFFD" "b\uFFFD" "c\uFFFD\uFFFD" "d"},
      // Bytes that cannot start a sequence, or can only start an overlong
      // form, a surrogate or a value above U+10FFFF, are one U+FFFD each.
      {"\xC0\xAF\xE0\x80\xBF\xF0\x81\x82" "A",
       "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" "A"},
      {"\xED\xA0\x80\xED\xBF\xBF\xED\xAF" "A",
       "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" "A"},
      {"\xF4\x91\x92\x93\xFF" "A\x80\xBF" "B",
       "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" "A\uFFFD\uFFFD" "B"},
      {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF" "A", "\uFFFD\uFFFD\uFFFD\uFFFD" "A"},
      {"truncated at the end \xF0\x9F\x98", "truncated at the end \uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_lossy_utf8(c.bytes), c.text) << escaped(c.bytes);
  }
}

TEST(UnicodeCaseFold, FoldsSimpleCaseOnly) {
  struct Case {
    char32_t c, folded;
  };
  const Case cases[] = {
      {U'A', U'a'},
      {U'a', U'a'},
      {U'@', U'@'},
      {0x017F, U's'},         // long s
      {0x212A, U'k'},         // Kelvin sign
      {0x212B, 0x00E5},       // Angstrom sign
      {0x00B5, 0x03BC},       // micro sign
      {0x03A3, 0x03C3},
      {0x03C2, 0x03C3},       // final sigma folds with sigma
      {0x1E9E, 0x00DF},       // capital sharp s: simple folding, not "ss"
      {0x0130, 0x0130},       // only full or Turkic foldings exist
      {0x1F88, 0x1F80},
      {0x10400, 0x10428},
      {0x4E00, 0x4E00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(simple_case_fold(c.c)), static_cast<unsigned>(c.folded))
        << "U+" << std::hex << static_cast<unsigned>(c.c);
  }
}

}  // namespace
}  // namespace vs::unicode
