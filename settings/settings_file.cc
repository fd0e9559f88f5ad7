#include "settings/settings_file.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace vs {
namespace {

constexpr const char* kSettingsFileName = "settings.json";

// The root is an object whose `version` is the integer 1 written as digits
// only, and whose `global` and `projects` are objects. Other members are not
// looked at: they are kept and written back as read.
bool has_supported_shape(const JsonValue& root) {
  if (!root.is_object()) return false;
  const JsonValue* version = find_member(root, "version");
  if (version == nullptr || digits_only_integer(*version) != std::uint64_t{1}) return false;
  const JsonValue* global = find_member(root, "global");
  if (global == nullptr || !global->is_object()) return false;
  const JsonValue* projects = find_member(root, "projects");
  return projects != nullptr && projects->is_object();
}

}  // namespace

platform::NativePath settings_file_path() {
  if (auto data_home = platform::environment_path("SETTINGS_DATA_HOME")) {
    return settings_file_in(*data_home);
  }
  platform::NativePath base;
  if (auto local = platform::environment_path("LOCALAPPDATA")) {
    base = std::move(*local);
  } else if (auto home = platform::environment_path("HOME")) {
    base = std::move(*home);
  }
  for (const char* component : {"Velmora", "Settings", kSettingsFileName}) {
    base = platform::join_path(base, platform::path_from_text(component));
  }
  return base;
}

platform::NativePath settings_file_in(const platform::NativePath& folder) {
  return platform::join_path(folder, platform::path_from_text(kSettingsFileName));
}

SettingsDocument empty_settings_document() {
  SettingsDocument document = JsonValue::object();
  document["global"] = JsonValue::object();
  document["projects"] = JsonValue::object();
  // Unsigned, as the reader holds a `version` read from the file.
  document["version"] = std::uint64_t{1};
  return document;
}

Result<SettingsDocument> load_settings(const platform::NativePath& path) {
  // A file whose metadata cannot be read counts as absent: the run starts
  // from the empty document and nothing is created.
  if (!platform::file_type(path).ok()) return empty_settings_document();
  // One byte past the limit is enough to tell an oversized file.
  auto bytes = platform::read_file(path, kSettingsFileLimit + 1);
  if (!bytes.ok()) return Failure{bytes.error().text};
  return parse_settings(bytes.value());
}

Result<SettingsDocument> parse_settings(std::string_view bytes) {
  if (bytes.size() > kSettingsFileLimit) return Failure{"Settings file exceeds 1 MiB"};
  auto parsed = parse_json(bytes);
  if (!parsed) return Failure{"Invalid settings file: " + parsed.message()};
  if (!has_supported_shape(*parsed)) return Failure{"Unsupported settings file format"};
  return std::move(parsed).value();
}

std::string serialize_settings(const SettingsDocument& document) {
  std::string text = to_pretty_json(document);
  text += '\n';
  return text;
}

}  // namespace vs
