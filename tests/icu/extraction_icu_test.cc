// Cross-checks the extraction scanners against ICU's backtracking regular
// expression engine on generated pages full of the cases that break
// hand-written matchers: letter case beyond ASCII, word characters and marks
// next to tag names, nested and unclosed elements, comments around scripts,
// ">" in attribute values, every kind of character reference, and characters
// outside the Basic Multilingual Plane (UTF-16 offsets differ from UTF-8 ones).
//
// ICU's shorthands differ from the Unicode rules the scanners follow, so the
// patterns are spelled with explicit properties: \s becomes [\p{White_Space}],
// and \b after a name (which always ends in a word character) becomes a
// look-ahead for a character that is not a Unicode word character.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/escaped.h"
#include "tests/support/page_generator.h"
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "copycheck/pattern_scanners.h"
#include "copycheck/text_extraction.h"

namespace vs {
namespace {

constexpr std::string_view kNotWordCharacter =
    "(?![\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}])";

std::string element_pattern(std::string_view name) {
  std::string pattern = "<";
  pattern += name;
  pattern += kNotWordCharacter;
  pattern += "[^>]*>(.*?)</";
  pattern += name;
  pattern += "[\\p{White_Space}]*>";
  return pattern;
}

constexpr uint32_t kCaseInsensitiveDotAll = UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL;

using test_support::escaped;

// One match as byte offsets into the UTF-8 text; group 1 when the pattern has one.
struct Match {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::optional<std::pair<std::size_t, std::size_t>> group;

  bool operator==(const Match&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Match& m) {
  out << "[" << m.begin << "," << m.end << ")";
  if (m.group) out << " group [" << m.group->first << "," << m.group->second << ")";
  return out;
}

// An ICU pattern, compiled once, run over UTF-8 texts.
class IcuPattern {
 public:
  // `reports_group`: matches carry capture group 1 (the element patterns).
  IcuPattern(std::string_view pattern, uint32_t flags, bool reports_group = false)
      : reports_group_(reports_group) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    pattern_.reset(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size())), flags,
        error, status));
    EXPECT_TRUE(U_SUCCESS(status)) << pattern << ": " << u_errorName(status);
  }

  // Every non-overlapping match, left to right.
  std::vector<Match> matches(std::string_view text) const {
    const icu::UnicodeString utf16 = to_utf16(text);
    const std::vector<std::size_t> offsets = utf8_offsets(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(utf16, status));
    std::vector<Match> found;
    while (matcher->find(status)) {
      Match m{offsets[matcher->start(status)], offsets[matcher->end(status)], std::nullopt};
      if (reports_group_) {
        m.group = {offsets[matcher->start(1, status)], offsets[matcher->end(1, status)]};
      }
      found.push_back(m);
    }
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return found;
  }

  std::string replace_all(std::string_view text, std::string_view replacement) const {
    const icu::UnicodeString utf16 = to_utf16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(utf16, status));
    std::string out;
    matcher->replaceAll(to_utf16(replacement), status).toUTF8String(out);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return out;
  }

 private:
  static icu::UnicodeString to_utf16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  }

  // UTF-8 byte offset of every UTF-16 offset of the text (and of its end).
  static std::vector<std::size_t> utf8_offsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      offsets.push_back(i);
      if (length == 4) offsets.push_back(i);  // the low surrogate
      i += length;
    }
    offsets.push_back(text.size());
    return offsets;
  }

  std::unique_ptr<icu::RegexPattern> pattern_;
  bool reports_group_;
};

// The same iteration with the hand-written scanners.
std::vector<Match> scanned_elements(std::string_view text, std::string_view name) {
  std::vector<Match> found;
  for (auto m = find_element(text, name, 0); m; m = find_element(text, name, m->end)) {
    found.push_back({m->begin, m->end, std::pair{m->content_begin, m->content_end}});
  }
  return found;
}

template <typename Find>
std::vector<Match> scanned_spans(std::string_view text, Find find) {
  std::vector<Match> found;
  for (std::optional<Span> s = find(text, 0); s; s = find(text, s->end)) {
    found.push_back({s->begin, s->end, std::nullopt});
  }
  return found;
}

std::vector<Match> scanned_references(std::string_view text) {
  std::vector<Match> found;
  for (std::size_t pos = text.find('&'); pos != std::string_view::npos;) {
    const CharacterReference ref = match_character_reference(text, pos);
    if (ref.length == 0) {
      pos = text.find('&', pos + 1);
      continue;
    }
    found.push_back({pos, pos + ref.length, std::nullopt});
    pos = text.find('&', pos + ref.length);
  }
  return found;
}

// What a reference match stands for, worked out from the matched text alone.
std::string decoded_reference(std::string_view match) {
  if (match[1] == '#') {
    const bool hex = match[2] == 'x' || match[2] == 'X';
    std::string digits(match.substr(hex ? 3 : 2, match.size() - (hex ? 4 : 3)));
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > 10) return std::string(match);  // beyond 32 bits in either base
    const unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::string(match);
    if (value == 0) return std::string(1, '\0');
    std::string out;
    return icu::UnicodeString(static_cast<UChar32>(value)).toUTF8String(out);
  }
  std::string name(match.substr(1, match.size() - 2));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  }
  if (name == "amp") return "&";
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name == "nbsp") return " ";
  return std::string(match);
}

// White_Space-separated pieces of UTF-8 text, by ICU's property data.
std::vector<std::string> icu_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  const icu::UnicodeString utf16 =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  for (int32_t i = 0; i < utf16.length(); i = utf16.moveIndex32(i, 1)) {
    const UChar32 c = utf16.char32At(i);
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
      continue;
    }
    icu::UnicodeString(c).toUTF8String(piece);
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

std::uint64_t icu_word_count(std::string_view text) {
  std::uint64_t words = 0;
  for (const std::string& piece : icu_pieces(text)) {
    const icu::UnicodeString utf16 = icu::UnicodeString::fromUTF8(piece);
    for (int32_t i = 0; i < utf16.length(); i = utf16.moveIndex32(i, 1)) {
      const UChar32 c = utf16.char32At(i);
      const int8_t type = u_charType(c);
      if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER ||
          type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) {
        ++words;
        break;
      }
    }
  }
  return words;
}

// The reference oracle: every pattern compiled by ICU, results rebuilt from
// its matches.
struct IcuExtraction {
  std::string clean_document(std::string_view page) const {
    std::string text(page);
    for (const IcuPattern* element : {&script_, &style_, &template_}) {
      text = element->replace_all(text, " ");
    }
    return comment_.replace_all(text, " ");
  }

  std::string visible_text(std::string_view fragment) const {
    const std::string untagged = tag_.replace_all(fragment, " ");
    std::string decoded;
    std::size_t copied = 0;
    for (const Match& m : reference_.matches(untagged)) {
      decoded.append(untagged, copied, m.begin - copied);
      decoded += decoded_reference(std::string_view(untagged).substr(m.begin, m.end - m.begin));
      copied = m.end;
    }
    decoded.append(untagged, copied);
    std::string joined;
    for (const std::string& piece : icu_pieces(decoded)) {
      if (!joined.empty()) joined += ' ';
      joined += piece;
    }
    return joined;
  }

  const IcuPattern& element(std::string_view name) const {
    if (name == "script") return script_;
    if (name == "style") return style_;
    if (name == "template") return template_;
    if (name == "h1") return h1_;
    return p_;
  }

  IcuPattern script_{element_pattern("script"), kCaseInsensitiveDotAll, true};
  IcuPattern style_{element_pattern("style"), kCaseInsensitiveDotAll, true};
  IcuPattern template_{element_pattern("template"), kCaseInsensitiveDotAll, true};
  IcuPattern h1_{element_pattern("h1"), kCaseInsensitiveDotAll, true};
  IcuPattern p_{element_pattern("p"), kCaseInsensitiveDotAll, true};
  IcuPattern comment_{"<!--.*?-->", UREGEX_DOTALL};
  IcuPattern tag_{"<[^>]*>", UREGEX_DOTALL};
  IcuPattern reference_{"&#(x[0-9a-f]+|[0-9]+);|&([a-z]+);", UREGEX_CASE_INSENSITIVE};
};

void expect_same_elements(const IcuExtraction& icu, std::string_view text, std::string_view name,
                          std::string_view page) {
  EXPECT_EQ(scanned_elements(text, name), icu.element(name).matches(text))
      << name << " in " << escaped(text) << "\npage: " << escaped(page);
}

void expect_same_visible_text(const IcuExtraction& icu, std::string_view fragment,
                              std::string_view page) {
  const std::string ours = visible_text(fragment);
  EXPECT_EQ(ours, icu.visible_text(fragment))
      << "fragment: " << escaped(fragment) << "\npage: " << escaped(page);
  EXPECT_EQ(count_words(ours), icu_word_count(ours)) << "text: " << escaped(ours);
}

// Every step of one page: element and comment matches during cleaning, the
// cleaned page, h1 and p matches, visible text and word counts.
void cross_check(const IcuExtraction& icu, std::string_view page) {
  std::string text(page);
  for (const std::string_view name : {"script", "style", "template"}) {
    expect_same_elements(icu, text, name, page);
    text = icu.element(name).replace_all(text, " ");
  }
  EXPECT_EQ(scanned_spans(text, find_comment), icu.comment_.matches(text))
      << "comments in " << escaped(text) << "\npage: " << escaped(page);

  const std::string cleaned = clean_document(page);
  ASSERT_EQ(cleaned, icu.clean_document(page)) << "page: " << escaped(page);

  for (const std::string_view name : {"h1", "p"}) expect_same_elements(icu, cleaned, name, page);
  for (const Element element : {Element::kH1, Element::kP}) {
    for (const std::string_view content : find_elements(cleaned, element)) {
      expect_same_visible_text(icu, content, page);
    }
  }

  EXPECT_EQ(scanned_spans(page, find_tag), icu.tag_.matches(page)) << "page: " << escaped(page);
  EXPECT_EQ(scanned_references(page), icu.reference_.matches(page)) << "page: " << escaped(page);
  expect_same_visible_text(icu, cleaned, page);
  expect_same_visible_text(icu, page, page);
  EXPECT_EQ(count_words(page), icu_word_count(page)) << "page: " << escaped(page);
}

TEST(ExtractionAgainstIcu, GeneratedPagesGiveTheSameMatchesAndTexts) {
  const IcuExtraction icu;
  std::mt19937 random(20240611);
  for (int i = 0; i < 4000; ++i) {
    const std::string page = test_support::generated_page(random);
    cross_check(icu, page);
    if (::testing::Test::HasFailure()) break;  // the first page that differs is enough
  }
}

TEST(ExtractionAgainstIcu, EveryCharacterAfterANameDecidesTheWordBoundaryAlike) {
  const IcuExtraction icu;
  for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x3400 ? 1 : 97)) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string page = "<p";
    icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(page);
    page += ">x</p>";
    expect_same_elements(icu, page, "p", page);
    if (::testing::Test::HasFailure()) break;
  }
}

// ICU compares case-insensitive literals by full case folding, where U+FB05
// and U+FB06 (the "st" ligatures) fold to "st"; the scanners follow simple
// case folding, under which they fold to themselves and match nothing. This
// is the one difference found, and the scanners keep the simple-folding rule.
TEST(ExtractionAgainstIcu, FullCaseFoldingOfStLigaturesIsTheOneKnownDifference) {
  const IcuExtraction icu;
  for (const std::string_view page : {"<\uFB06yle>x</style>", "<style>x</\uFB05yle>"}) {
    EXPECT_EQ(icu.element("style").matches(page).size(), 1u) << escaped(page);
    EXPECT_TRUE(scanned_elements(page, "style").empty()) << escaped(page);
    EXPECT_EQ(clean_document(page), page);
  }
}

}  // namespace
}  // namespace vs
