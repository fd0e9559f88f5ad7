/*
 * Describes the tools offered over JSON-RPC and runs the one a request names. A single constant
 * table drives both sides: build_tool_catalogue turns its entries into JSON descriptors for
 * tools/list, and call_tool looks up the same entries by name for tools/call. A handler's outcome,
 * success or failure, goes through wrap_tool_outcome, so callers get one envelope shape. No state
 * is kept here; the settings live in the SettingsStore passed with the call.
 */
#include "server/tools.h"

#include <array>

#include "agents/agents_sync.h"
#include "copycheck/copy_check.h"
#include "settings/effective_settings.h"
#include "settings/set_setting.h"

namespace vs {
namespace {

// A tool that reads the settings works on the file as it is now, whatever
// other processes saved since this one last looked.
template <ToolOutcome (*Tool)(const SettingsDocument&, const JsonValue&)>
ToolOutcome with_current_settings(SettingsStore& store, const JsonValue& arguments) {
  // A failed refresh becomes the tool's own outcome, so the tool never runs on a document that
  // could not be brought up to date.
  if (Status fresh = store.refresh(); !fresh) return fresh.failure();
  return Tool(store.document(), arguments);
}

constexpr std::array<ToolProperty, 1> kGetSettingsProperties{{{"projectPath", "string"}}};
constexpr std::array<ToolProperty, 4> kSetSettingProperties{{
    {"scope", "string", true},
    {"projectPath", "string"},
    {"key", "string"},
    {"value", ""},
}};
constexpr std::array<ToolProperty, 2> kCheckProperties{{{"path", "string"}, {"projectPath", "string"}}};
constexpr std::array<ToolProperty, 2> kSyncProperties{{{"projectPath", "string"}, {"apply", "boolean"}}};

// projectPath is needed only when scope is "project", which a flat list of required names cannot
// express, so it is left out here and stated in the tool's description.
constexpr std::array<std::string_view, 3> kSetSettingRequired{"scope", "key", "value"};
constexpr std::array<std::string_view, 1> kCheckRequired{"path"};
constexpr std::array<std::string_view, 1> kSyncRequired{"projectPath"};

// set_setting is entered without with_current_settings because it takes the store itself, not a
// document. sync_agents_md is not marked read-only, since apply=true writes a file even though the
// default is a preview.
constexpr std::array<ToolSpec, 4> kTools{{
    {"get_settings",
     "Read local global and optional project settings, including effective overrides.",
     kGetSettingsProperties, {}, true, &with_current_settings<get_settings>},
    {"set_setting",
     "Save or clear one local preference. Use null to clear. Allowed keys: writing.guidance, "
     "writing.blockedTerms, website.maxH1Words, website.maxParagraphWords. Project scope "
     "requires projectPath.",
     kSetSettingProperties, kSetSettingRequired, false, &set_setting},
    {"check_website_copy",
     "Check static UTF-8 HTML files for configured H1/paragraph word limits and blocked terms. "
     "Returns violations; CLI check exits nonzero for a release gate.",
     kCheckProperties, kCheckRequired, true, &with_current_settings<check_website_copy>},
    {"sync_agents_md",
     "Preview a managed AGENTS.md section from effective project settings. Default is preview; "
     "apply=true writes only that managed section to the chosen project's AGENTS.md.",
     kSyncProperties, kSyncRequired, false, &with_current_settings<sync_agents_md>},
}};

JsonValue property_schema(const ToolProperty& property) {
  JsonValue schema = JsonValue::object();
  // With an empty type the keyword is left out, and the schema then admits a value of any JSON
  // type, null included.
  if (!property.type.empty()) schema["type"] = property.type;
  if (property.scope_enum) schema["enum"] = JsonValue::array({"global", "project"});
  return schema;
}

JsonValue describe_tool(const ToolSpec& tool) {
  JsonValue properties = JsonValue::object();
  for (const ToolProperty& property : tool.properties) {
    properties[std::string(property.name)] = property_schema(property);
  }
  // Starting from an array makes a tool without required names, such as get_settings, list []
  // instead of null.
  JsonValue required = JsonValue::array();
  for (std::string_view name : tool.required) required.push_back(name);

  JsonValue input_schema = JsonValue::object();
  input_schema["type"] = "object";
  input_schema["properties"] = std::move(properties);
  input_schema["required"] = std::move(required);
  input_schema["additionalProperties"] = false;

  JsonValue annotations = JsonValue::object();
  annotations["readOnlyHint"] = tool.read_only;
  annotations["openWorldHint"] = false;
  annotations["destructiveHint"] = false;

  JsonValue descriptor = JsonValue::object();
  descriptor["name"] = tool.name;
  descriptor["description"] = tool.description;
  descriptor["inputSchema"] = std::move(input_schema);
  descriptor["annotations"] = std::move(annotations);
  return descriptor;
}

JsonValue text_content(std::string text) {
  JsonValue item = JsonValue::object();
  item["type"] = "text";
  item["text"] = std::move(text);
  return JsonValue::array({std::move(item)});
}

}  // namespace

std::span<const ToolSpec> tool_table() { return kTools; }

// The result depends on constants alone and must stay so: the stateless era tells clients they may
// cache it for an hour.
JsonValue build_tool_catalogue() {
  JsonValue catalogue = JsonValue::array();
  for (const ToolSpec& tool : kTools) catalogue.push_back(describe_tool(tool));
  return catalogue;
}

// A tool failure is still a JSON-RPC result, marked by isError, not a protocol error. The envelope
// has to be an object because the stateless era adds its own members to it.
JsonValue wrap_tool_outcome(ToolOutcome outcome) {
  JsonValue envelope = JsonValue::object();
  if (!outcome.ok()) {
    envelope["content"] = text_content(outcome.message());
    envelope["isError"] = true;
    return envelope;
  }
  // The text copy is serialized before the value is moved into structuredContent below; swapping
  // the two would serialize a moved-from value.
  envelope["content"] = text_content(to_compact_json(*outcome));
  envelope["isError"] = false;
  envelope["structuredContent"] = std::move(outcome).value();
  return envelope;
}

JsonValue call_tool(SettingsStore& store, const JsonValue& request) {
  const JsonValue* params = find_member(request, "params");
  const JsonValue* arguments = params ? find_member(*params, "arguments") : nullptr;
  const std::string* name = params ? string_member(*params, "name") : nullptr;
  const JsonValue no_arguments;  // null: read like an object without members
  for (const ToolSpec& tool : kTools) {
    // Without params or a name no entry matches, and the call ends as "Unknown tool".
    if (name != nullptr && *name == tool.name) {
      return wrap_tool_outcome(tool.handler(store, arguments ? *arguments : no_arguments));
    }
  }
  return wrap_tool_outcome(Failure{"Unknown tool"});
}

}  // namespace vs
