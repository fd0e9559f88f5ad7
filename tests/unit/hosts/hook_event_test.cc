#include "hosts/hook_event.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vs::hosts {
namespace {

// "cwd|path|path..." or "failure: <message>".
std::string outcome(std::string_view event) {
  const Result<HookEvent> read = read_hook_event(event);
  if (!read.ok()) return "failure: " + read.message();
  std::string out = read->cwd;
  for (const std::string& path : read->paths) out += "|" + path;
  return out;
}

// Each host's write event, the events of the same hosts that write nothing,
// and the shapes that are not events at all.
TEST(HookEventTest, EventTable) {
  const struct {
    const char* name;
    std::string event;
    std::string expected;
  } cases[] = {
      // Claude Code
      {"claude write",
       R"({"session_id":"s","cwd":"/p","hook_event_name":"PostToolUse","tool_name":"Write",)"
       R"("tool_input":{"file_path":"/p/page.html","content":"<p>x</p>"},"tool_response":{}})",
       "/p|/p/page.html"},
      {"claude edit",
       R"({"cwd":"/p","hook_event_name":"PostToolUse","tool_name":"Edit",)"
       R"("tool_input":{"file_path":"/p/a.html","old_string":"a","new_string":"b"}})",
       "/p|/p/a.html"},
      {"claude multiedit",
       R"({"cwd":"/p","hook_event_name":"PostToolUse","tool_name":"MultiEdit",)"
       R"("tool_input":{"file_path":"/p/a.html","edits":[]}})",
       "/p|/p/a.html"},
      {"claude read is no write",
       R"({"cwd":"/p","hook_event_name":"PostToolUse","tool_name":"Read","tool_input":{"file_path":"/p/a.html"}})",
       "/p"},
      {"claude bash",
       R"({"cwd":"/p","hook_event_name":"PostToolUse","tool_name":"Bash","tool_input":{"command":"ls"}})", "/p"},
      {"claude write before it runs",
       R"({"cwd":"/p","hook_event_name":"PreToolUse","tool_name":"Write","tool_input":{"file_path":"/p/a.html"}})",
       "/p"},
      {"claude prompt", R"({"cwd":"/p","hook_event_name":"UserPromptSubmit","prompt":"hi"})", "/p"},
      {"claude write without its file",
       R"({"cwd":"/p","hook_event_name":"PostToolUse","tool_name":"Write","tool_input":{"content":"x"}})",
       "failure: Hook event names no written file"},
      {"claude write, path a number",
       R"({"hook_event_name":"PostToolUse","tool_name":"Write","tool_input":{"file_path":7}})",
       "failure: Hook event names no written file"},
      // Gemini CLI
      {"gemini write_file",
       R"({"cwd":"/g","hook_event_name":"AfterTool","tool_name":"write_file",)"
       R"("tool_input":{"file_path":"/g/site/index.html","content":"x"},"tool_response":{"llmContent":"ok"}})",
       "/g|/g/site/index.html"},
      {"gemini replace",
       R"({"cwd":"/g","hook_event_name":"AfterTool","tool_name":"replace",)"
       R"("tool_input":{"file_path":"/g/a.html","old_string":"a","new_string":"b"}})",
       "/g|/g/a.html"},
      {"gemini read_file",
       R"({"cwd":"/g","hook_event_name":"AfterTool","tool_name":"read_file","tool_input":{"file_path":"/g/a.html"}})",
       "/g"},
      {"gemini before the tool",
       R"({"cwd":"/g","hook_event_name":"BeforeTool","tool_name":"write_file","tool_input":{"file_path":"/g/a.html"}})",
       "/g"},
      // Codex CLI
      {"codex patch of several files",
       R"({"cwd":"/c","hook_event_name":"PostToolUse","tool_name":"apply_patch","tool_input":{"command":)"
       R"("*** Begin Patch\n*** Add File: site/new.html\n+<p>x</p>\n*** Update File: /abs/old.html\n)"
       R"(@@\n-a\n+b\n*** Delete File: gone.html\n*** Update File: a.html\n*** Move to: b.html\n@@\n-x\n+y\n*** End Patch\n"}})",
       "/c|site/new.html|/abs/old.html|a.html|b.html"},
      {"codex patch with CRLF and trailing blanks",
       R"({"cwd":"/c","hook_event_name":"PostToolUse","tool_name":"apply_patch",)"
       R"("tool_input":{"command":"*** Begin Patch\r\n*** Add File: x y.html  \r\n+z\r\n*** End Patch"}})",
       "/c|x y.html"},
      {"codex patch as an argument list",
       R"({"cwd":"/c","hook_event_name":"PostToolUse","tool_name":"apply_patch",)"
       R"("tool_input":{"command":["apply_patch","*** Begin Patch\n*** Add File: a.html\n+x\n*** End Patch"]}})",
       "/c|a.html"},
      {"codex patch that only deletes",
       R"({"cwd":"/c","hook_event_name":"PostToolUse","tool_name":"apply_patch",)"
       R"("tool_input":{"command":"*** Begin Patch\n*** Delete File: a.html\n*** End Patch"}})",
       "/c"},
      {"codex shell command",
       R"({"cwd":"/c","hook_event_name":"PostToolUse","tool_name":"shell","tool_input":{"command":["ls"]}})", "/c"},
      {"codex patch without its text",
       R"({"cwd":"/c","hook_event_name":"PostToolUse","tool_name":"apply_patch","tool_input":{}})",
       "failure: Hook event names no written file"},
      // Copilot CLI, its own form and Claude Code's
      {"copilot create, arguments as text",
       R"({"timestamp":1,"cwd":"/k","toolName":"create",)"
       R"("toolArgs":"{\"path\":\"/k/a.html\",\"file_text\":\"x\"}","toolResult":{"resultType":"success"}})",
       "/k|/k/a.html"},
      {"copilot edit, arguments as object",
       R"({"cwd":"/k","toolName":"edit","toolArgs":{"path":"/k/b.html","old_str":"a","new_str":"b"}})",
       "/k|/k/b.html"},
      {"copilot view", R"({"cwd":"/k","toolName":"view","toolArgs":"{\"path\":\"/k/b.html\"}"})", "/k"},
      {"copilot arguments text that is not JSON", R"({"cwd":"/k","toolName":"edit","toolArgs":"{path"})",
       "failure: Hook event names no written file"},
      {"copilot in claude form",
       R"({"cwd":"/k","hook_event_name":"PostToolUse","tool_name":"Write","tool_input":{"path":"/k/c.html"}})",
       "/k|/k/c.html"},
      {"copilot in claude form without event name",
       R"({"cwd":"/k","tool_name":"Edit","tool_input":{"path":"/k/c.html"}})", "/k|/k/c.html"},
      // VS Code runs Claude Code's hooks for every tool
      {"vscode file tool",
       R"({"cwd":"/v","hook_event_name":"PostToolUse","tool_name":"create_file",)"
       R"("tool_input":{"filePath":"/v/p.html","content":"x"}})",
       "/v|/v/p.html"},
      {"vscode terminal tool",
       R"({"cwd":"/v","hook_event_name":"PostToolUse","tool_name":"run_in_terminal","tool_input":{"command":"ls"}})",
       "/v"},
      {"vscode tool whose filePath is no text",
       R"({"cwd":"/v","hook_event_name":"PostToolUse","tool_name":"x","tool_input":{"filePath":["/v/p.html"]}})",
       "/v"},
      {"vscode session start", R"({"cwd":"/v","hookEventName":"SessionStart"})", "/v"},
      // Not events
      {"not JSON", "page.html", "failure: Hook event is not JSON: "},
      {"an array", R"(["PostToolUse"])", "failure: Hook event is not a JSON object"},
      {"an object of no host", R"({"file_path":"/p/a.html"})", "failure: Hook event of an unknown shape"},
  };
  for (const auto& c : cases) {
    std::string got = outcome(c.event);
    // The JSON reader's own wording is not this module's message.
    if (c.expected == "failure: Hook event is not JSON: ") got = got.substr(0, c.expected.size());
    EXPECT_EQ(got, c.expected) << c.name << "\n  event: " << c.event;
  }
}

TEST(HookEventTest, PatchPathsTakeOnlyWholeMarkers) {
  const std::vector<std::string> got = patch_paths(
      "*** Add File: a.html\n"
      " *** Add File: indented.html\n"
      "+*** Update File: added-line.html\n"
      "*** Update File:\n"
      "*** Move to: \n"
      "*** Update File: last.html");
  EXPECT_EQ(got, (std::vector<std::string>{"a.html", "last.html"}));
}

}  // namespace
}  // namespace vs::hosts
