#include "common/unicode.h"

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uversion.h>

#include "common/unicode_tables.h"

// Compares every code point of the generated tables, and lower-casing in and
// around the Final_Sigma context, with ICU built on the same Unicode version.

namespace vs::unicode {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool is_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

std::string icu_lower(const std::string& text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  std::string out;
  unicode.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string hex(char32_t c) {
  std::ostringstream out;
  out << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c);
  return out.str();
}

// Runs `differs` over every code point (surrogates too when asked) and
// describes the first few for which it reports a difference; "" when none.
std::string differences(bool with_surrogates, const std::function<std::string(char32_t)>& differs) {
  constexpr int kShown = 10;
  int count = 0;
  std::string shown;
  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    if (!with_surrogates && is_surrogate(c)) continue;
    const std::string difference = differs(c);
    if (difference.empty()) continue;
    if (++count <= kShown) shown += "\n  " + hex(c) + ": " + difference;
  }
  if (count == 0) return "";
  return std::to_string(count) + " code points differ, first ones:" + shown;
}

std::string compare_flag(bool ours, bool icu) {
  if (ours == icu) return "";
  return ours ? "ours true, ICU false" : "ours false, ICU true";
}

bool icu_is_word_character(char32_t c) {
  const int8_t type = u_charType(c);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 ||
         type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION ||
         u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL);
}

bool icu_is_numeric(char32_t c) {
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Every test first makes sure that both sides describe Unicode 15.0: with
// another ICU the comparisons would report version drift, not faults.
class UnicodeIcu : public testing::Test {
 protected:
  void SetUp() override {
    UVersionInfo runtime;
    u_getUnicodeVersion(runtime);
    char runtime_text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(runtime, runtime_text);
    ASSERT_EQ(std::string_view(U_UNICODE_VERSION), "15.0")
        << "ICU " U_ICU_VERSION " headers implement Unicode " U_UNICODE_VERSION
           ", the tables Unicode "
        << tables::kUnicodeVersion << "; these cross-checks need ICU 72 (Unicode 15.0)";
    ASSERT_EQ(std::string_view(runtime_text).substr(0, 4), "15.0")
        << "the ICU library at run time implements Unicode " << runtime_text;
    ASSERT_EQ(tables::kUnicodeVersion.substr(0, 5), "15.0.")
        << "the tables were generated from Unicode " << tables::kUnicodeVersion;
  }
};

TEST_F(UnicodeIcu, WhiteSpace) {
  EXPECT_EQ(differences(true, [](char32_t c) {
              return compare_flag(is_white_space(c), u_hasBinaryProperty(c, UCHAR_WHITE_SPACE));
            }),
            "");
}

TEST_F(UnicodeIcu, Alphabetic) {
  EXPECT_EQ(differences(true, [](char32_t c) {
              return compare_flag(is_alphabetic(c), u_hasBinaryProperty(c, UCHAR_ALPHABETIC));
            }),
            "");
}

TEST_F(UnicodeIcu, Numeric) {
  EXPECT_EQ(differences(true, [](char32_t c) {
              return compare_flag(is_numeric(c), icu_is_numeric(c));
            }),
            "");
}

TEST_F(UnicodeIcu, WordCharacter) {
  EXPECT_EQ(differences(true, [](char32_t c) {
              return compare_flag(is_word_character(c), icu_is_word_character(c));
            }),
            "");
}

TEST_F(UnicodeIcu, SimpleCaseFolding) {
  EXPECT_EQ(differences(true, [](char32_t c) -> std::string {
              const auto ours = static_cast<UChar32>(simple_case_fold(c));
              const UChar32 icu = u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT);
              if (ours == icu) return "";
              return "ours " + hex(static_cast<char32_t>(ours)) + ", ICU " +
                     hex(static_cast<char32_t>(icu));
            }),
            "");
}

TEST_F(UnicodeIcu, LowerCaseOfEveryCharacter) {
  EXPECT_EQ(differences(false, [](char32_t c) -> std::string {
              const std::string text = utf8(c);
              const std::string ours = to_lower(text);
              const std::string icu = icu_lower(text);
              if (ours == icu) return "";
              return "ours \"" + ours + "\", ICU \"" + icu + "\"";
            }),
            "");
}

// Puts every character on either side of a capital sigma, after a cased
// letter or at the start, so that each one is tried as a cased letter, a
// case-ignorable character and a word break of the Final_Sigma context.
TEST_F(UnicodeIcu, LowerCaseAroundSigma) {
  EXPECT_EQ(differences(false, [](char32_t c) -> std::string {
              const std::string x = utf8(c);
              const std::string texts[] = {
                  x + "\u03A3",
                  "A" + x + "\u03A3",
                  "A\u03A3" + x,
                  "A\u03A3" + x + "a",
              };
              for (const std::string& text : texts) {
                const std::string ours = to_lower(text);
                const std::string icu = icu_lower(text);
                if (ours != icu) return "\"" + text + "\": ours \"" + ours + "\", ICU \"" + icu + "\"";
              }
              return "";
            }),
            "");
}

}  // namespace
}  // namespace vs::unicode
