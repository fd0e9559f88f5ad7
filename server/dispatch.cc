#include "server/dispatch.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/version.h"
#include "server/tools.h"

namespace vs {
namespace {

// The handshake era: answered by `initialize`, whatever version the client asks for.
constexpr std::string_view kHandshakeProtocolVersion = "2025-06-18";
// The stateless era: every request names its version in params._meta.
constexpr std::string_view kStatelessProtocolVersion = "2026-07-28";

constexpr std::string_view kProtocolVersionKey = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kClientCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";
constexpr std::string_view kServerInfoKey = "io.modelcontextprotocol/serverInfo";

// The catalogue and the discovery answer are fixed for the life of the
// executable and hold nothing of the user's, so any client or cache may keep
// them for an hour.
constexpr std::uint64_t kFixedAnswerTtlMs = 3600000;
constexpr std::string_view kFixedAnswerCacheScope = "public";

constexpr int kParseError = -32700;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kUnsupportedProtocolVersion = -32022;

constexpr std::string_view kServerName = "Velmora Settings";
constexpr std::string_view kInstructions =
    "Settings stores preferences locally. Inspect settings relevant to a request; use exact "
    "static HTML checks for release gates. AGENTS.md sync previews by default. User "
    "instructions and higher-priority rules take precedence.";

JsonValue server_info() {
  JsonValue info = JsonValue::object();
  info["name"] = kServerName;
  info["version"] = kProgramVersion;
  return info;
}

JsonValue tool_capabilities() {
  JsonValue capabilities = JsonValue::object();
  capabilities["tools"] = JsonValue::object();
  return capabilities;
}

// ---------------------------------------------------------------- methods

using MethodHandler = JsonValue (*)(SettingsStore& store, const JsonValue& request);

JsonValue initialize_result(SettingsStore&, const JsonValue&) {
  JsonValue result = JsonValue::object();
  result["protocolVersion"] = kHandshakeProtocolVersion;
  result["capabilities"] = tool_capabilities();
  result["serverInfo"] = server_info();
  result["instructions"] = kInstructions;
  return result;
}

JsonValue discover_result(SettingsStore&, const JsonValue&) {
  JsonValue result = JsonValue::object();
  result["supportedVersions"] = JsonValue::array({kStatelessProtocolVersion});
  result["capabilities"] = tool_capabilities();
  result["instructions"] = kInstructions;
  return result;
}

JsonValue empty_result(SettingsStore&, const JsonValue&) { return JsonValue::object(); }

JsonValue tools_list_result(SettingsStore&, const JsonValue&) {
  JsonValue result = JsonValue::object();
  result["tools"] = build_tool_catalogue();
  return result;
}

JsonValue tools_call_result(SettingsStore& store, const JsonValue& request) {
  return call_tool(store, request);
}

struct Method {
  std::string_view name;
  MethodHandler handler;
  bool cacheable = false;  // a stateless answer then says how long it may be kept
};

// Requests that name no stateless protocol version.
constexpr std::array<Method, 4> kHandshakeMethods{{
    {"initialize", &initialize_result},
    {"ping", &empty_result},
    {"tools/list", &tools_list_result},
    {"tools/call", &tools_call_result},
}};

// Requests that name 2026-07-28: discovery instead of the handshake, and no ping.
constexpr std::array<Method, 3> kStatelessMethods{{
    {"server/discover", &discover_result, true},
    {"tools/list", &tools_list_result, true},
    {"tools/call", &tools_call_result},
}};

// The method of `table` that the request's `method` names exactly, or nullptr.
const Method* find_method(std::span<const Method> table, const JsonValue& request) {
  const std::string* name = string_member(request, "method");
  if (name == nullptr) return nullptr;
  for (const Method& method : table) {
    if (*name == method.name) return &method;
  }
  return nullptr;
}

// ---------------------------------------------------------------- responses

JsonValue error_object(int code, std::string_view message) {
  JsonValue error = JsonValue::object();
  error["code"] = code;
  error["message"] = message;
  return error;
}

JsonValue response(JsonValue id, std::string_view member, JsonValue value) {
  JsonValue message = JsonValue::object();
  message["jsonrpc"] = "2.0";
  message["id"] = std::move(id);
  message[std::string(member)] = std::move(value);
  return message;
}

JsonValue method_not_found(const JsonValue& id) {
  return response(id, "error", error_object(kMethodNotFound, "Method not found"));
}

JsonValue unsupported_version(const JsonValue& id, const std::string& requested) {
  JsonValue error = error_object(kUnsupportedProtocolVersion, "Unsupported protocol version");
  error["data"]["supported"] = JsonValue::array({kStatelessProtocolVersion});
  error["data"]["requested"] = requested;
  return response(id, "error", std::move(error));
}

// ---------------------------------------------------------------- the two eras

JsonValue answer_handshake_era(SettingsStore& store, const JsonValue& request, const JsonValue& id) {
  const Method* method = find_method(kHandshakeMethods, request);
  if (method == nullptr) return method_not_found(id);
  return response(id, "result", method->handler(store, request));
}

// Every request carries what it needs in `meta`; nothing of it is kept for
// the next one. The version is judged first (a version this server does not
// speak may have other rules), then the method, then the members that
// 2026-07-28 requires.
JsonValue answer_stateless_era(SettingsStore& store, const JsonValue& request, const JsonValue& id,
                               const JsonValue& meta, const JsonValue& version) {
  if (!version.is_string()) {
    return response(id, "error",
                    error_object(kInvalidParams, "_meta io.modelcontextprotocol/protocolVersion must be a string"));
  }
  const std::string& requested = version.get_ref<const std::string&>();
  if (requested != kStatelessProtocolVersion) return unsupported_version(id, requested);
  const Method* method = find_method(kStatelessMethods, request);
  if (method == nullptr) return method_not_found(id);
  const JsonValue* capabilities = find_member(meta, kClientCapabilitiesKey);
  if (capabilities == nullptr) {
    return response(id, "error",
                    error_object(kInvalidParams, "_meta io.modelcontextprotocol/clientCapabilities is required"));
  }
  if (!capabilities->is_object()) {
    return response(
        id, "error",
        error_object(kInvalidParams, "_meta io.modelcontextprotocol/clientCapabilities must be an object"));
  }

  JsonValue result = method->handler(store, request);
  result["resultType"] = "complete";
  result["_meta"][std::string(kServerInfoKey)] = server_info();
  if (method->cacheable) {
    result["ttlMs"] = kFixedAnswerTtlMs;
    result["cacheScope"] = kFixedAnswerCacheScope;
  }
  return response(id, "result", std::move(result));
}

}  // namespace

JsonValue parse_error_response() {
  return response(nullptr, "error", error_object(kParseError, "Invalid JSON"));
}

std::optional<JsonValue> dispatch_request(SettingsStore& store, const JsonValue& request) {
  const JsonValue* id = find_member(request, "id");
  if (id == nullptr) return std::nullopt;  // not an object, or a notification
  const JsonValue* params = find_member(request, "params");
  const JsonValue* meta = params ? find_member(*params, "_meta") : nullptr;
  const JsonValue* version = meta ? find_member(*meta, kProtocolVersionKey) : nullptr;
  if (version == nullptr) return answer_handshake_era(store, request, *id);
  return answer_stateless_era(store, request, *id, *meta, *version);
}

}  // namespace vs
