#pragma once

// The tool table: one static list drives both tools/list and the routing of
// tools/call, so the two cannot drift apart.

#include <span>
#include <string_view>

#include "common/json.h"
#include "settings/settings_store.h"

namespace vs {

using ToolHandler = ToolOutcome (*)(SettingsStore& store, const JsonValue& arguments);

struct ToolProperty {
  std::string_view name;
  std::string_view type;  // "" for the empty schema (any value)
  bool scope_enum = false;  // adds "enum": ["global", "project"]
};

struct ToolSpec {
  std::string_view name;
  std::string_view description;
  std::span<const ToolProperty> properties;
  std::span<const std::string_view> required;
  bool read_only;
  ToolHandler handler;
};

std::span<const ToolSpec> tool_table();

// The four descriptors, in table order.
JsonValue build_tool_catalogue();

// The result envelope of a tools/call request (never a JSON-RPC error).
JsonValue call_tool(SettingsStore& store, const JsonValue& request);

// `content` / `isError` / `structuredContent` for one outcome.
JsonValue wrap_tool_outcome(ToolOutcome outcome);

}  // namespace vs
