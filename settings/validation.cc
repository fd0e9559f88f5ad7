#include "settings/validation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/unicode.h"

namespace vs {
namespace {

constexpr std::size_t kGuidanceMaxCharacters = 1000;
constexpr std::size_t kBlockedTermsMaxCount = 100;
constexpr std::size_t kBlockedTermMaxCharacters = 80;

// Guidance: a text, not blank after trimming, at most 1000 characters as sent
// (surrounding white space counts towards the length).
Status validate_guidance(const JsonValue& value) {
  if (!value.is_string()) return Failure{"Guidance must be text"};
  const std::string& text = value.get_ref<const std::string&>();
  if (unicode::trim_white_space(text).empty() ||
      unicode::character_count(text) > kGuidanceMaxCharacters) {
    return Failure{"Guidance must be 1\u20131000 characters"};
  }
  return {};
}

// One blocked term, judged on its trimmed text. `seen` holds the trimmed,
// lower-cased forms of the earlier terms; the term's own form is added.
Status validate_blocked_term(const JsonValue& term, std::vector<std::string>& seen) {
  if (!term.is_string()) return Failure{"Every blocked term must be text"};
  std::string_view trimmed = unicode::trim_white_space(term.get_ref<const std::string&>());
  std::size_t characters = unicode::character_count(trimmed);
  if (characters < 1 || characters > kBlockedTermMaxCharacters) {
    return Failure{"Each blocked term must be 1\u201380 characters"};
  }
  std::string normalised = unicode::to_lower(trimmed);
  for (const std::string& earlier : seen) {
    if (earlier == normalised) return Failure{"Duplicate blocked term"};
  }
  seen.push_back(std::move(normalised));
  return {};
}

// Blocked terms: the count is checked before any element; then each element
// passes all of its checks before the next one is looked at.
Status validate_blocked_terms(const JsonValue& value) {
  if (!value.is_array()) return Failure{"Blocked terms must be an array"};
  if (value.size() > kBlockedTermsMaxCount) return Failure{"At most 100 blocked terms"};
  std::vector<std::string> seen;
  for (const JsonValue& term : value) {
    Status checked = validate_blocked_term(term, seen);
    if (!checked) return checked;
  }
  return {};
}

// A word limit: a number written as digits only, then within [1, max].
Status validate_limit(const JsonValue& value, std::uint64_t max, const char* not_integer,
                      const char* out_of_range) {
  std::optional<std::uint64_t> limit = digits_only_integer(value);
  if (!limit) return Failure{not_integer};
  if (*limit < 1 || *limit > max) return Failure{out_of_range};
  return {};
}

Status validate_h1_limit(const JsonValue& value) {
  return validate_limit(value, 80, "H1 limit must be an integer", "H1 limit must be 1\u201380");
}

Status validate_paragraph_limit(const JsonValue& value) {
  return validate_limit(value, 500, "Paragraph limit must be an integer",
                        "Paragraph limit must be 1\u2013500");
}

// The four keys: one row each, so the key list, the value types and the
// checks cannot drift apart.
struct KeyRule {
  std::string_view key;
  SettingType type;
  Status (*validate)(const JsonValue& value);
};

constexpr std::array<KeyRule, 4> kKeyRules{{
    {"writing.guidance", SettingType::kText, &validate_guidance},
    {"writing.blockedTerms", SettingType::kTextList, &validate_blocked_terms},
    {"website.maxH1Words", SettingType::kWholeNumber, &validate_h1_limit},
    {"website.maxParagraphWords", SettingType::kWholeNumber, &validate_paragraph_limit},
}};

const KeyRule* rule_for(std::string_view key) {
  for (const KeyRule& rule : kKeyRules) {
    if (rule.key == key) return &rule;
  }
  return nullptr;
}

}  // namespace

Result<SettingType> setting_type(std::string_view key) {
  const KeyRule* rule = rule_for(key);
  if (rule == nullptr) return Failure{"Unknown setting key"};
  return rule->type;
}

Status validate_setting(std::string_view key, const JsonValue& value) {
  const KeyRule* rule = rule_for(key);
  if (rule == nullptr) return setting_type(key).failure();
  return rule->validate(value);
}

}  // namespace vs
