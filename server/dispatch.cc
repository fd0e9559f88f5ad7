#include "server/dispatch.h"

#include <string_view>

#include "common/version.h"
#include "server/tools.h"

namespace vs {
namespace {

constexpr std::string_view kProtocolVersion = "2025-06-18";
constexpr std::string_view kServerName = "Velmora Settings";
constexpr std::string_view kInstructions =
    "Settings stores preferences locally. Inspect settings relevant to a request; use exact "
    "static HTML checks for release gates. AGENTS.md sync previews by default. User "
    "instructions and higher-priority rules take precedence.";

JsonValue initialize_result() {
  JsonValue capabilities = JsonValue::object();
  capabilities["tools"] = JsonValue::object();
  JsonValue server_info = JsonValue::object();
  server_info["name"] = kServerName;
  server_info["version"] = kProgramVersion;
  JsonValue result = JsonValue::object();
  result["protocolVersion"] = kProtocolVersion;
  result["capabilities"] = std::move(capabilities);
  result["serverInfo"] = std::move(server_info);
  result["instructions"] = kInstructions;
  return result;
}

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

}  // namespace

JsonValue parse_error_response() {
  return response(nullptr, "error", error_object(-32700, "Invalid JSON"));
}

std::optional<JsonValue> dispatch_request(SettingsStore& store, const JsonValue& request) {
  const JsonValue* id = find_member(request, "id");
  if (id == nullptr) return std::nullopt;  // not an object, or a notification
  const std::string* method_text = string_member(request, "method");
  const std::string_view method = method_text ? std::string_view(*method_text) : "";

  if (method == "initialize") return response(*id, "result", initialize_result());
  if (method == "ping") return response(*id, "result", JsonValue::object());
  if (method == "tools/list") {
    JsonValue result = JsonValue::object();
    result["tools"] = build_tool_catalogue();
    return response(*id, "result", std::move(result));
  }
  if (method == "tools/call") return response(*id, "result", call_tool(store, request));
  return response(*id, "error", error_object(-32601, "Method not found"));
}

}  // namespace vs
