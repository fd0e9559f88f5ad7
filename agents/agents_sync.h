#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/platform.h"
#include "settings/settings_file.h"

namespace vs {

// One file the sync keeps: its name relative to the project (with "/"), its
// real path, its text now and the text it must hold.
struct PlannedFile {
  std::string file;
  platform::NativePath path;
  bool exists = true;
  std::string existing;  // empty when the file does not exist
  std::string updated;
  bool would_change() const { return updated != existing; }
};

// What a sync of one project writes, worked out before anything is written.
struct SyncPlan {
  std::string section;                  // the managed section
  PlannedFile agents;                   // AGENTS.md
  std::vector<PlannedFile> companions;  // the companion files that exist, in their order
};

// The new AGENTS.md text holding `section`: the marked block replaced (the
// bytes around it kept as they are), or the section appended after the text
// with its trailing white space removed and one empty line. Fails with
// "AGENTS.md has malformed Settings markers" when `existing` holds other than
// none or one of each marker, or when `section` holds a marker anywhere but
// at its two ends (the result could not be synced again); then with
// "AGENTS.md markers are reversed". Pure.
Result<std::string> splice_managed_section(std::string_view existing, std::string_view section);

// The sync of the project folder that `project_path` names (the caller's
// text): AGENTS.md's new text, then each companion file that exists (see
// companion_files.h) with its own. Reads every file it plans and writes
// nothing. Fails with the project folder's message, the OS error text of
// AGENTS.md's read, "AGENTS.md exceeds 1 MiB", "stream did not contain valid
// UTF-8", the messages of effective_settings and render_managed_section, the
// splice's marker messages; then, for a companion, with "<file>: " and the
// OS error text of its read (a link or a folder), "exceeds 1 MiB", "stream
// did not contain valid UTF-8", "<folder> is a link" when it is reached
// through a linked folder (".claude"), or a marker message of
// companion_text.
// AGENTS.md and the companions are never read through a final link.
Result<SyncPlan> plan_sync(const SettingsDocument& document, std::string_view project_path);

// Writes the plan: AGENTS.md when it changes, then each companion that
// changes, each replaced atomically; files in step are not touched. Fails
// at the first write that fails, with the atomic replacement's message (for
// a companion after "<file>: "); what was written before it stays written.
Status apply_sync(const SyncPlan& plan);

// The tool's result for a plan: `applied` (true when the call wrote a
// file), `managedSection`, `note`, `path` (of AGENTS.md) and `wouldChange`
// (of AGENTS.md), and `companions` only when a companion file exists: one
// {"file", "wouldChange"} object per file, in order.
JsonValue sync_report(const SyncPlan& plan, bool applied);

// True when the plan changes any file.
bool plan_changes_files(const SyncPlan& plan);

// Tool handler of sync_agents_md: previews by default; with `apply` the
// boolean true, writes the plan (apply_sync) when it changes any file, and
// touches nothing otherwise. Fails, writing nothing, with "projectPath is
// required" or a message of plan_sync; an apply fails with the message of
// apply_sync.
ToolOutcome sync_agents_md(const SettingsDocument& document, const JsonValue& arguments);

}  // namespace vs
