#include "settings/set_setting.h"

#include <optional>
#include <string>
#include <utility>

#include "common/result.h"
#include "settings/atomic_file.h"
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

// The level a call changes: a member of `container` (the document for
// `global`, the `projects` object for a project), with a copy of what it
// held before, so that a refused save can put it back exactly.
struct Level {
  JsonValue* container = nullptr;
  std::string name;
  std::optional<JsonValue> before;  // nullopt: the member did not exist
};

// Finds the level's container. The document's shape was checked when it was
// loaded; a document without it is refused instead of being reshaped.
Result<Level> select_level(SettingsDocument& document, const Request& request) {
  if (!document.is_object()) return Failure{"Unsupported settings file format"};
  Level level;
  level.container = &document;
  level.name = "global";
  if (*request.scope == "project") {
    auto projects = document.find("projects");
    if (projects == document.end() || !projects->is_object()) {
      return Failure{"Unsupported settings file format"};
    }
    level.container = &*projects;
    level.name = request.project_key;
  }
  auto existing = level.container->find(level.name);
  if (existing != level.container->end()) level.before = *existing;
  return level;
}

// Sets or clears the key on the level, which becomes an object first when it
// is missing or holds another type. The level stays, even when left empty.
void apply_change(const Level& level, const Request& request) {
  JsonValue& target = (*level.container)[level.name];
  if (!target.is_object()) target = JsonValue::object();
  if (request.value->is_null()) {
    target.erase(*request.key);
    return;
  }
  target[*request.key] = *request.value;
}

// Puts the level back as it was before apply_change.
void undo_change(Level& level) {
  if (level.before) {
    (*level.container)[level.name] = std::move(*level.before);
    return;
  }
  level.container->erase(level.name);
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

ToolOutcome set_setting(SettingsDocument& document, const JsonValue& arguments) {
  auto request = read_request(arguments);
  if (!request) return request.failure();
  auto level = select_level(document, *request);
  if (!level) return level.failure();
  apply_change(*level, *request);
  std::string text = serialize_settings(document);
  // A file over the load limit would make every later start fail, so such
  // a save is refused and this call's change is taken back.
  if (text.size() > kSettingsFileLimit) {
    undo_change(*level);
    return Failure{"Settings file exceeds 1 MiB"};
  }
  // A failed save keeps the change in memory; the next save writes it.
  if (Status saved = replace_file_atomically(settings_file_path(), text); !saved) {
    return saved.failure();
  }
  return result_object(*request);
}

}  // namespace vs
