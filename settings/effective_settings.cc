#include "settings/effective_settings.h"

#include <utility>

#include "settings/project_folder.h"

namespace vs {
namespace {

// A copy of the document's `global` object, or an empty object.
JsonValue copy_of_global(const SettingsDocument& document) {
  const JsonValue* global = find_member(document, "global");
  if (global == nullptr || !global->is_object()) return JsonValue::object();
  return *global;
}

// The member of `projects` named by `key`, whatever its type, or nullptr.
const JsonValue* stored_project(const SettingsDocument& document, const std::string& key) {
  const JsonValue* projects = find_member(document, "projects");
  if (projects == nullptr) return nullptr;
  return find_member(*projects, key);
}

}  // namespace

Result<JsonValue> effective_settings(const SettingsDocument& document,
                                     const std::string* project_path) {
  JsonValue result = copy_of_global(document);
  if (project_path == nullptr) return result;
  auto folder = resolve_project_folder(*project_path);
  if (!folder) return folder.failure();
  const JsonValue* project = stored_project(document, folder->key);
  // A project member that is not an object adds nothing.
  if (project == nullptr || !project->is_object()) return result;
  for (const auto& [key, value] : project->items()) result[key] = value;
  return result;
}

ToolOutcome get_settings(const SettingsDocument& document, const JsonValue& arguments) {
  // A projectPath that is absent or not a text means no project.
  const std::string* project_path = string_member(arguments, "projectPath");
  JsonValue project = nullptr;
  if (project_path != nullptr) {
    auto folder = resolve_project_folder(*project_path);
    if (!folder) return folder.failure();
    if (const JsonValue* stored = stored_project(document, folder->key)) project = *stored;
  }
  // The folder is resolved again here; if it vanished meanwhile, that fails.
  auto effective = effective_settings(document, project_path);
  if (!effective) return effective.failure();
  JsonValue result = JsonValue::object();
  result["effective"] = std::move(effective).value();
  result["global"] = copy_of_global(document);
  result["localOnly"] = true;
  result["project"] = std::move(project);
  result["storagePath"] = platform::path_to_text(settings_file_path());
  return result;
}

}  // namespace vs
