#pragma once

#include <optional>

#include "common/json.h"
#include "settings/settings_store.h"

namespace vs {

// The response to one parsed message, or nullopt when it gets no answer
// (not an object, or no `id`).
//
// A request whose params._meta holds io.modelcontextprotocol/protocolVersion
// belongs to the stateless protocol era (2026-07-28): it is served from what
// it carries, without any handshake, and every result says it is complete and
// names the server. Any other request belongs to the handshake era
// (2025-06-18) and is answered exactly as that era's clients expect. Neither
// era keeps anything from one request for the next, so one process serves
// both, in any order.
std::optional<JsonValue> dispatch_request(SettingsStore& store, const JsonValue& request);

// The -32700 answer to a line that is not exactly one JSON value.
JsonValue parse_error_response();

}  // namespace vs
