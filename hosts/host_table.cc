/*
 * Holds the constant rows for the hosts and their hooks, builds the JSON that registers this
 * program with them, and recognizes its own hook entries later. entry_for and hook_entry_for
 * combine a row with the executable's path and an optional data folder; hook_command_line supplies
 * the command text for the hook. runs_our_hook parses that text back and is_our_hook applies it to
 * an element of a host's event array. Writing and recognizing must therefore change together: the
 * quoting, the word "hook" and the choice between group and bare hook appear on both sides.
 * Nothing here is changed at run time, so the functions need no order of calls.
 */
#include "hosts/host_table.h"

#include "hosts/entry_edit.h"

namespace vs::hosts {
namespace {

constexpr HookRow kClaudeCodeHook{.user_file = {Base::kHome, {".claude", "settings.json"}},
                                  .project_file = {".claude", "settings.json"},
                                  .event = "PostToolUse",
                                  .matcher = "Write|Edit|MultiEdit"};
// The timeout is written as the bare number, in the unit the host expects: 30000 here, where the
// other rows keep the default 30.
constexpr HookRow kGeminiHook{.user_file = {Base::kHome, {".gemini", "settings.json"}},
                              .project_file = {".gemini", "settings.json"},
                              .format = FileFormat::kJsonComments,
                              .event = "AfterTool",
                              .matcher = "write_file|replace",
                              .name = kServerName,
                              .timeout = 30000,  // milliseconds
                              .windows_shell = Shell::kPowerShell};
constexpr HookRow kCodexHook{.user_file = {Base::kCodexHome, {"hooks.json"}},
                             .project_file = {".codex", "hooks.json"},
                             .event = "PostToolUse",
                             .matcher = "apply_patch"};
// Without a matcher the entry is the hook object itself, not a group, both when it is built and
// when it is recognized.
constexpr HookRow kCopilotHook{.user_file = {Base::kCopilotHome, {"settings.json"}},
                               .project_file = {".github", "hooks", "velmora-settings.json"},
                               .event = "postToolUse",
                               .timeout_key = "timeoutSec",
                               .bash_and_powershell = true,
                               .own_project_file = true};

// The hook rows are declared above because the hosts point at them. Fields left out keep the
// defaults of Host: windsurf names no project file, so project_file returns nullopt for it, and a
// host without `format` is read as plain JSON. Designated initializers must follow the order in
// which Host declares its fields. Paths can differ by system in more than the base: zed uses "Zed"
// under APPDATA but "zed" under ~/.config, on a Mac too.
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
     .type = "stdio",
     .hook = &kClaudeCodeHook},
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
     .format = FileFormat::kToml,
     .hook = &kCodexHook},
    {.name = "gemini",
     .linux_file = {Base::kHome, {".gemini", "settings.json"}},
     .windows_file = {Base::kHome, {".gemini", "settings.json"}},
     .mac_file = {Base::kHome, {".gemini", "settings.json"}},
     .project_file = {".gemini", "settings.json"},
     .member = "mcpServers",
     .format = FileFormat::kJsonComments,
     .hook = &kGeminiHook},
    {.name = "copilot",
     .linux_file = {Base::kCopilotHome, {"mcp-config.json"}},
     .windows_file = {Base::kCopilotHome, {"mcp-config.json"}},
     .mac_file = {Base::kCopilotHome, {"mcp-config.json"}},
     .project_file = {".mcp.json"},
     .member = "mcpServers",
     .type = "local",
     .all_tools = true,
     .hook = &kCopilotHook},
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

// Names match exactly, with case. The pointer leads into the constant table and stays valid for
// the whole run.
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
  // A given data folder wins over env_always. Without one, claude-code gets "env": {} while cursor
  // gets no "env" member.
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

namespace vs::hosts {
namespace {

// The file name runs_our_hook looks for at the end of the program's path, with or without ".exe".
constexpr std::string_view kProgram = "velmora-settings";

// `text` between single quotes: POSIX shells end the quote, write an
// escaped quote and open it again; PowerShell doubles it.
std::string single_quoted(std::string_view text, std::string_view quote_in_quote) {
  // The path /a/it's becomes '/a/it'\''s' for a POSIX shell and '/a/it''s' for PowerShell.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += quote_in_quote;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string hook_command_line(Shell shell, std::string_view executable,
                              const std::optional<std::string>& data_home) {
  const std::string_view quote = shell == Shell::kPowerShell ? "''" : "'\\''";
  // PowerShell takes a quoted string at the start of a line as a value to print; the & makes it
  // run the program. The quotes keep a path with spaces in one word.
  std::string line = (shell == Shell::kPowerShell ? "& " : "") + single_quoted(executable, quote) + " hook";
  if (data_home) line += " --settings-home " + single_quoted(*data_home, quote);
  return line;
}

JsonValue hook_entry_for(const HookRow& row, bool windows, std::string_view executable,
                         const std::optional<std::string>& data_home) {
  JsonValue hook = JsonValue::object();
  if (!row.name.empty()) hook["name"] = std::string(row.name);
  hook["type"] = "command";
  if (row.bash_and_powershell) {
    hook["bash"] = hook_command_line(Shell::kPosix, executable, data_home);
    hook["powershell"] = hook_command_line(Shell::kPowerShell, executable, data_home);
  } else {
    // windows_shell matters on Windows only; elsewhere the command is quoted for a POSIX shell,
    // even for a row that names PowerShell.
    hook["command"] = hook_command_line(windows ? row.windows_shell : Shell::kPosix, executable, data_home);
  }
  hook[std::string(row.timeout_key)] = row.timeout;
  // is_our_hook makes the same choice on `matcher`, so an entry built here is looked for in the
  // same shape.
  if (row.matcher.empty()) return hook;
  JsonValue group = JsonValue::object();
  group["matcher"] = std::string(row.matcher);
  group["hooks"] = JsonValue::array({hook});
  return group;
}

// Splits off the first word of the command, undoing its quotes, then checks the path, the file
// name and the argument. `i` ends just behind that word in each of the three forms.
bool runs_our_hook(std::string_view command) {
  std::size_t i = 0;
  if (command.starts_with("& ")) i = 2;
  std::string program;
  if (i < command.size() && command[i] == '\'') {
    // One single-quoted word, its quotes written '' or '\''.
    ++i;
    for (;;) {
      // The text ended before the closing quote, so this is no complete command.
      if (i >= command.size()) return false;
      if (command[i] != '\'') {
        program += command[i++];
      } else if (command.substr(i, 2) == "''") {
        program += '\'';
        i += 2;
      } else if (command.substr(i, 4) == "'\\''") {
        program += '\'';
        i += 4;
      } else {
        ++i;
        break;
      }
    }
  } else if (i < command.size() && command[i] == '"') {
    // Between double quotes the text is taken as it stands up to the next one, with no escapes
    // undone.
    const std::size_t end = command.find('"', i + 1);
    if (end == std::string_view::npos) return false;
    program = command.substr(i + 1, end - i - 1);
    i = end + 1;
  } else {
    // An unquoted program ends at the first space or, when find returns npos, at the end of the
    // command. "/usr/bin/velmora-settings hook" leaves " hook" as the rest.
    const std::size_t end = std::min(command.find(' ', i), command.size());
    program = command.substr(i, end - i);
    i = end;
  }
  // Accepts "/x", "\\server\x", "C:\x" and "C:/x" on every system, so the answer depends on the
  // text alone. The size test comes first to keep the indexes in range.
  const bool absolute = program.starts_with("/") || program.starts_with("\\\\") ||
                        (program.size() > 2 && program[1] == ':' && (program[2] == '\\' || program[2] == '/'));
  // Both separators count, so "C:/tools\velmora-settings.exe" gives "velmora-settings.exe".
  const std::size_t slash = program.find_last_of("/\\");
  const std::string_view base = std::string_view(program).substr(slash == std::string::npos ? 0 : slash + 1);
  if (!absolute || (base != kProgram && base != std::string(kProgram) + ".exe")) return false;
  const std::string_view rest = command.substr(i);
  // The space after "hook" keeps " hooks" from matching, while " hook --settings-home '/d'" still
  // does.
  return rest == " hook" || rest.starts_with(" hook ");
}

bool is_our_hook(const HookRow& row, const JsonValue& element) {
  if (!element.is_object()) return false;
  // The three keys are tried whatever the row says, so a hook with just "bash" is recognized as
  // well as one with "command".
  auto runs_ours = [&](const JsonValue& hook) {
    if (!hook.is_object()) return false;
    for (std::string_view key : {"command", "bash", "powershell"}) {
      if (const std::string* command = string_member(hook, key); command && runs_our_hook(*command)) return true;
    }
    return false;
  };
  if (row.matcher.empty()) return runs_ours(element);
  // Group elements come from the host's file and may have another shape; one without a "hooks"
  // array is not ours.
  if (!element.contains("hooks") || !element["hooks"].is_array()) return false;
  for (const JsonValue& hook : element["hooks"]) {
    // One hook of ours is enough for the group to count. The group's own matcher is not compared,
    // so an entry whose matcher was edited is still recognized.
    if (runs_ours(hook)) return true;
  }
  return false;
}

}  // namespace vs::hosts
