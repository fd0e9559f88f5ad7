#pragma once

#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace vs {

// The JSON type a setting's value takes: a text, an array of texts, or a
// non-negative integer written as digits only.
enum class SettingType { kText, kTextList, kWholeNumber };

// The type of one of the four setting keys (compared byte for byte), or
// "Unknown setting key" for any other key.
Result<SettingType> setting_type(std::string_view key);

// Checks a non-null value for one of the four setting keys, in the fixed
// order of that key's checks; the first failure's message is returned
// ("Unknown setting key" for any other key). No side effects.
Status validate_setting(std::string_view key, const JsonValue& value);

}  // namespace vs
