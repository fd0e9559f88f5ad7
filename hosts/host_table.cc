#include "hosts/host_table.h"

#include "hosts/entry_edit.h"

namespace vs::hosts {
namespace {

constexpr Host kHosts[] = {
    {.name = "claude-desktop",
     .linux_file = {Base::kConfig, {"Claude", "claude_desktop_config.json"}},
     .windows_file = {Base::kAppData, {"Claude", "claude_desktop_config.json"}},
     .mac_file = {Base::kAppSupport, {"Claude", "claude_desktop_config.json"}},
     .package_prefix = "Claude_",
     .package_file = {"LocalCache", "Roaming", "Claude", "claude_desktop_config.json"},
     .member = "mcpServers",
     .reload = Reload::kQuitFirst},
    {.name = "claude-code",
     .linux_file = {Base::kHome, {".claude.json"}},
     .windows_file = {Base::kHome, {".claude.json"}},
     .mac_file = {Base::kHome, {".claude.json"}},
     .home_marker = ".claude",
     .project_file = {".mcp.json"},
     .member = "mcpServers",
     .env_always = true,
     .type = "stdio"},
    {.name = "vscode",
     .linux_file = {Base::kConfig, {"Code", "User", "mcp.json"}},
     .windows_file = {Base::kAppData, {"Code", "User", "mcp.json"}},
     .mac_file = {Base::kAppSupport, {"Code", "User", "mcp.json"}},
     .project_file = {".vscode", "mcp.json"},
     .member = "servers",
     .format = FileFormat::kJsonc,
     .type = "stdio",
     .reload = Reload::kLive},
    {.name = "cursor",
     .linux_file = {Base::kHome, {".cursor", "mcp.json"}},
     .windows_file = {Base::kHome, {".cursor", "mcp.json"}},
     .mac_file = {Base::kHome, {".cursor", "mcp.json"}},
     .project_file = {".cursor", "mcp.json"},
     .member = "mcpServers"},
    {.name = "windsurf",
     .linux_file = {Base::kHome, {".codeium", "windsurf", "mcp_config.json"}},
     .windows_file = {Base::kHome, {".codeium", "windsurf", "mcp_config.json"}},
     .mac_file = {Base::kHome, {".codeium", "windsurf", "mcp_config.json"}},
     .member = "mcpServers"},
    {.name = "codex",
     .linux_file = {Base::kCodexHome, {"config.toml"}},
     .windows_file = {Base::kCodexHome, {"config.toml"}},
     .mac_file = {Base::kCodexHome, {"config.toml"}},
     .project_file = {".codex", "config.toml"},
     .member = "mcp_servers",
     .format = FileFormat::kToml},
    {.name = "gemini",
     .linux_file = {Base::kHome, {".gemini", "settings.json"}},
     .windows_file = {Base::kHome, {".gemini", "settings.json"}},
     .mac_file = {Base::kHome, {".gemini", "settings.json"}},
     .project_file = {".gemini", "settings.json"},
     .member = "mcpServers",
     .format = FileFormat::kJsonComments},
    {.name = "copilot",
     .linux_file = {Base::kCopilotHome, {"mcp-config.json"}},
     .windows_file = {Base::kCopilotHome, {"mcp-config.json"}},
     .mac_file = {Base::kCopilotHome, {"mcp-config.json"}},
     .project_file = {".mcp.json"},
     .member = "mcpServers",
     .type = "local",
     .all_tools = true},
    {.name = "zed",
     .linux_file = {Base::kConfig, {"zed", "settings.json"}},
     .windows_file = {Base::kAppData, {"Zed", "settings.json"}},
     .mac_file = {Base::kConfig, {"zed", "settings.json"}},
     .project_file = {".zed", "settings.json"},
     .member = "context_servers",
     .format = FileFormat::kJsonc,
     .env_always = true,
     .reload = Reload::kLive},
};

}  // namespace

std::span<const Host> host_table() { return kHosts; }

const Host* find_host(std::string_view name) {
  for (const Host& host : kHosts) {
    if (host.name == name) return &host;
  }
  return nullptr;
}

JsonValue entry_for(const Host& host, std::string_view command,
                    const std::optional<std::string>& data_home) {
  JsonValue entry = JsonValue::object();
  entry["args"] = JsonValue::array();
  entry["command"] = std::string(command);
  if (data_home) {
    entry["env"] = JsonValue::object({{std::string(kDataHomeVariable), *data_home}});
  } else if (host.env_always) {
    entry["env"] = JsonValue::object();
  }
  if (!host.type.empty()) entry["type"] = std::string(host.type);
  if (host.all_tools) entry["tools"] = JsonValue::array({"*"});
  return entry;
}

}  // namespace vs::hosts
