#pragma once

// The event that an agent host hands a hook command on standard input after
// a tool has run, read for one thing: the files that the tool wrote.
//
// Hosts and their events:
//   - Claude Code: "hook_event_name" "PostToolUse", "tool_name" Write, Edit or
//     MultiEdit, the file in "tool_input"."file_path".
//   - Gemini CLI: "hook_event_name" "AfterTool", "tool_name" write_file or
//     replace, the file in "tool_input"."file_path".
//   - Codex CLI: "hook_event_name" "PostToolUse", "tool_name" apply_patch,
//     the files in the "*** Add File: ", "*** Update File: " and
//     "*** Move to: " lines of the patch in "tool_input"."command".
//   - Copilot CLI, its own form: "toolName" create or edit, the file in
//     "toolArgs"."path", "toolArgs" being the object or a JSON text holding
//     it. In the form it takes from Claude Code: "tool_name" Write or Edit,
//     the file in "tool_input"."path".
//   - VS Code's agent runs the hooks of Claude Code's user settings for
//     every tool: any event whose "tool_input"."filePath" is a text names
//     that file.
// Every host gives "cwd", the folder that relative paths are taken against.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vs::hosts {

// The most a hook reads from standard input: an event carries the whole
// written text.
inline constexpr std::size_t kHookEventLimit = 64 * 1024 * 1024;

struct HookEvent {
  // The written files as the event names them, in its order; a path may be
  // relative to `cwd`.
  std::vector<std::string> paths;
  std::string cwd;  // "" when the event gives none
};

// The files that a hook event says were written. The event of a host for a
// tool or a moment that writes nothing (a read, a shell command, a prompt)
// has no paths. Fails with "Hook event is not JSON: <reader's message>",
// "Hook event is not a JSON object", "Hook event of an unknown shape" (an
// object that no host sends) or "Hook event names no written file" (a write
// whose file member is missing or not a text).
Result<HookEvent> read_hook_event(std::string_view text);

// The paths that a patch adds, updates or moves files to, in the order of
// its "*** Add File: ", "*** Update File: " and "*** Move to: " lines (text
// after the marker, without trailing white space and carriage return).
std::vector<std::string> patch_paths(std::string_view patch);

}  // namespace vs::hosts
