#include "hosts/hook_event.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "common/json.h"

namespace vs::hosts {
namespace {

constexpr std::string_view kNoFile = "Hook event names no written file";

bool text_in(const std::string* text, std::initializer_list<std::string_view> names) {
  if (text == nullptr) return false;
  for (std::string_view name : names) {
    if (*text == name) return true;
  }
  return false;
}

// The text member `key` of the object member `outer`, or null.
const std::string* inner_text(const JsonValue& event, std::string_view outer,
                              std::string_view key) {
  const JsonValue* object = find_member(event, outer);
  return object != nullptr && object->is_object() ? string_member(*object, key) : nullptr;
}

Result<HookEvent> one_file(const std::string* path, HookEvent event) {
  if (path == nullptr) return Failure{std::string(kNoFile)};
  event.paths.push_back(*path);
  return event;
}

// Codex's patch: the command is the patch text, or an argument list whose
// texts hold it.
Result<HookEvent> patch_files(const JsonValue& event, HookEvent out) {
  const JsonValue* input = find_member(event, "tool_input");
  const JsonValue* command = input != nullptr && input->is_object() ? find_member(*input, "command")
                                                                    : nullptr;
  if (command == nullptr) return Failure{std::string(kNoFile)};
  if (command->is_string()) {
    out.paths = patch_paths(command->get_ref<const std::string&>());
    return out;
  }
  if (!command->is_array()) return Failure{std::string(kNoFile)};
  for (const JsonValue& part : *command) {
    if (!part.is_string()) continue;
    for (std::string& path : patch_paths(part.get_ref<const std::string&>())) {
      out.paths.push_back(std::move(path));
    }
  }
  return out;
}

// Copilot's own form: "toolArgs" is the object, or a JSON text holding it.
Result<HookEvent> copilot_file(const JsonValue& event, HookEvent out) {
  const JsonValue* arguments = find_member(event, "toolArgs");
  if (arguments == nullptr) return Failure{std::string(kNoFile)};
  if (arguments->is_object()) return one_file(string_member(*arguments, "path"), std::move(out));
  if (!arguments->is_string()) return Failure{std::string(kNoFile)};
  const Result<JsonValue> parsed = parse_json(arguments->get_ref<const std::string&>());
  if (!parsed.ok() || !parsed->is_object()) return Failure{std::string(kNoFile)};
  return one_file(string_member(*parsed, "path"), std::move(out));
}

}  // namespace

std::vector<std::string> patch_paths(std::string_view patch) {
  constexpr std::array<std::string_view, 3> kMarkers = {"*** Add File: ", "*** Update File: ",
                                                        "*** Move to: "};
  std::vector<std::string> paths;
  while (!patch.empty()) {
    const std::size_t end = patch.find('\n');
    std::string_view line = patch.substr(0, end);
    patch = end == std::string_view::npos ? std::string_view() : patch.substr(end + 1);
    for (std::string_view marker : kMarkers) {
      if (line.substr(0, marker.size()) != marker) continue;
      std::string_view path = line.substr(marker.size());
      while (!path.empty() && (path.back() == ' ' || path.back() == '\t' || path.back() == '\r')) {
        path.remove_suffix(1);
      }
      if (!path.empty()) paths.emplace_back(path);
    }
  }
  return paths;
}

// The hosts' shapes are told apart by their own member names: "tool_name"
// with "hook_event_name" (Claude Code, Gemini CLI, Codex CLI, VS Code, and
// Copilot in Claude Code's form, which may leave out the event name), or
// "toolName" (Copilot's own form). An event of a host is answered only when
// it follows a write; every other event of a host gets an empty list, so a
// hook that runs after every tool stays silent.
Result<HookEvent> read_hook_event(std::string_view text) {
  Result<JsonValue> parsed = parse_json(text);
  if (!parsed.ok()) return Failure{"Hook event is not JSON: " + parsed.message()};
  const JsonValue& event = parsed.value();
  if (!event.is_object()) return Failure{"Hook event is not a JSON object"};
  HookEvent out;
  if (const std::string* cwd = string_member(event, "cwd")) out.cwd = *cwd;

  const std::string* name = string_member(event, "hook_event_name");
  const std::string* tool = string_member(event, "tool_name");
  const bool after_tool = name == nullptr || *name == "PostToolUse";
  if (after_tool && text_in(tool, {"Write", "Edit", "MultiEdit"})) {
    const std::string* path = inner_text(event, "tool_input", "file_path");
    if (path == nullptr) path = inner_text(event, "tool_input", "path");  // Copilot's
    return one_file(path, std::move(out));
  }
  if (name != nullptr && *name == "AfterTool" && text_in(tool, {"write_file", "replace"})) {
    return one_file(inner_text(event, "tool_input", "file_path"), std::move(out));
  }
  if (name != nullptr && *name == "PostToolUse" && text_in(tool, {"apply_patch"})) {
    return patch_files(event, std::move(out));
  }
  if (text_in(string_member(event, "toolName"), {"create", "edit"})) {
    return copilot_file(event, std::move(out));
  }
  if (const std::string* path = inner_text(event, "tool_input", "filePath")) {
    out.paths.push_back(*path);
    return out;
  }
  const bool from_a_host = name != nullptr || tool != nullptr ||
                           find_member(event, "hookEventName") != nullptr ||
                           find_member(event, "toolName") != nullptr;
  if (!from_a_host) return Failure{"Hook event of an unknown shape"};
  return out;
}

}  // namespace vs::hosts
