#include "settings/set_setting.h"

#include <string>
#include <utility>

#include "common/result.h"
#include "settings/project_folder.h"
#include "settings/validation.h"

namespace vs {
namespace {

// What one call asks for, after its arguments passed every check.
struct Request {
  const std::string* key = nullptr;
  const JsonValue* value = nullptr;  // null clears the key
  const std::string* scope = nullptr;
  std::string project_key;           // only for scope "project"
};

// Arguments checks, in order: key, value, the value itself (unless it
// clears), scope, and for scope "project" the folder.
Result<Request> read_request(const JsonValue& arguments) {
  Request request;
  request.key = string_member(arguments, "key");
  if (request.key == nullptr) return Failure{"key is required"};
  request.value = find_member(arguments, "value");
  if (request.value == nullptr) return Failure{"value is required"};
  if (!request.value->is_null()) {
    if (Status valid = validate_setting(*request.key, *request.value); !valid) {
      return valid.failure();
    }
  }
  request.scope = string_member(arguments, "scope");
  if (request.scope == nullptr) return Failure{"scope is required"};
  if (*request.scope == "global") return request;
  if (*request.scope != "project") return Failure{"scope must be global or project"};
  const std::string* project_path = string_member(arguments, "projectPath");
  if (project_path == nullptr) return Failure{"projectPath is required for project settings"};
  auto folder = resolve_project_folder(*project_path);
  if (!folder) return folder.failure();
  request.project_key = std::move(folder->key);
  return request;
}

SettingChange change_of(const Request& request) {
  SettingChange change;
  change.key = *request.key;
  change.value = *request.value;
  if (*request.scope == "project") change.project = request.project_key;
  return change;
}

JsonValue result_object(const Request& request) {
  JsonValue result = JsonValue::object();
  result["key"] = *request.key;
  result["localOnly"] = true;
  result["saved"] = true;
  result["scope"] = *request.scope;
  result["value"] = *request.value;
  return result;
}

}  // namespace

ToolOutcome set_setting(SettingsStore& store, const JsonValue& arguments) {
  auto request = read_request(arguments);
  if (!request) return request.failure();
  if (Status saved = store.save(change_of(*request)); !saved) return saved.failure();
  return result_object(*request);
}

}  // namespace vs
