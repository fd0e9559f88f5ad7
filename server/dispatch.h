#pragma once

#include <optional>

#include "common/json.h"
#include "settings/settings_store.h"

namespace vs {

// The response to one parsed message, or nullopt when it gets no answer
// (not an object, or no `id`).
std::optional<JsonValue> dispatch_request(SettingsStore& store, const JsonValue& request);

// The -32700 answer to a line that is not exactly one JSON value.
JsonValue parse_error_response();

}  // namespace vs
