#pragma once

#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace vs {

// Checks a non-null value for one of the four setting keys, in the fixed
// order of that key's checks; the first failure's message is returned
// ("Unknown setting key" for any other key). No side effects.
Status validate_setting(std::string_view key, const JsonValue& value);

}  // namespace vs
