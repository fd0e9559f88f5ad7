#include "agents/agents_sync.h"

#include <optional>
#include <string>
#include <utility>

#include "agents/companion_files.h"
#include "agents/managed_section.h"
#include "agents/marked_file.h"
#include "common/unicode.h"
#include "platform/platform.h"
#include "settings/atomic_file.h"
#include "settings/effective_settings.h"
#include "settings/project_folder.h"

namespace vs {
namespace {

constexpr std::string_view kAgentsSubject = "AGENTS.md ";
constexpr std::string_view kNote =
    "Only the marked Settings section is managed. Preview is the default; apply=true writes "
    "the file.";

// A section carries its markers once each, at its two ends. Guidance or a
// blocked term holding a marker text would otherwise be written into the
// file, and every later sync of it would fail on malformed markers.
bool is_well_formed_section(std::string_view section) {
  return section.starts_with(kStartMarker) && section.ends_with(kEndMarker) &&
         count_occurrences(section, kStartMarker) == 1 &&
         count_occurrences(section, kEndMarker) == 1;
}

// The native path of a name relative to the project, written with "/".
platform::NativePath path_in(const platform::NativePath& folder, std::string_view file) {
  platform::NativePath path = folder;
  for (std::size_t slash = file.find('/'); slash != std::string_view::npos;
       slash = file.find('/')) {
    path = platform::join_path(path, platform::path_from_text(file.substr(0, slash)));
    file.remove_prefix(slash + 1);
  }
  return platform::join_path(path, platform::path_from_text(file));
}

// True when `path` is a link: its own stamp is not the stamp of what it
// leads to (or it leads nowhere).
bool is_link(const platform::NativePath& path) {
  platform::OsResult<std::optional<platform::FileStamp>> own =
      platform::file_stamp(path, platform::FinalLink::kRefuse);
  if (!own.ok() || !own.value()) return false;
  platform::OsResult<std::optional<platform::FileStamp>> followed = platform::file_stamp(path);
  return !followed.ok() || !followed.value() || *followed.value() != *own.value();
}

// The first folder on the way from the project to `file` that is a link, if
// any. A file is never read or written through one: a repository could ship
// ".claude" as a link to a folder anywhere on the machine.
std::optional<std::string> linked_folder(const platform::NativePath& folder,
                                         std::string_view file) {
  platform::NativePath path = folder;
  std::size_t start = 0;
  for (std::size_t slash = file.find('/'); slash != std::string_view::npos;
       start = slash + 1, slash = file.find('/', start)) {
    path = platform::join_path(path, platform::path_from_text(file.substr(start, slash - start)));
    if (is_link(path)) return std::string(file.substr(0, slash));
  }
  return std::nullopt;
}

std::string in_file(std::string_view file, std::string_view message) {
  return std::string(file) + ": " + std::string(message);
}

// The companion files that exist, each with its new text.
Result<std::vector<PlannedFile>> plan_companions(const platform::NativePath& folder) {
  std::vector<PlannedFile> planned;
  for (const CompanionFile& companion : companion_files()) {
    platform::NativePath path = path_in(folder, companion.file);
    Result<std::optional<std::string>> existing = read_instruction_file(path, "");
    if (!existing) return Failure{in_file(companion.file, existing.message())};
    if (!*existing) continue;
    if (std::optional<std::string> link = linked_folder(folder, companion.file)) {
      return Failure{in_file(companion.file, *link + " is a link")};
    }
    Result<std::string> updated = companion_text(**existing, companion);
    if (!updated) return Failure{in_file(companion.file, updated.message())};
    planned.push_back(PlannedFile{std::string(companion.file), std::move(path), true,
                                  std::move(**existing), std::move(*updated)});
  }
  return planned;
}

bool apply_requested(const JsonValue& arguments) {
  const JsonValue* apply = find_member(arguments, "apply");
  return apply != nullptr && apply->is_boolean() && apply->get<bool>();
}

}  // namespace

Result<std::string> splice_managed_section(std::string_view existing, std::string_view section) {
  if (!is_well_formed_section(section)) {
    return Failure{std::string(kAgentsSubject) + "has malformed Settings markers"};
  }
  Result<std::optional<MarkedSpan>> span = find_marked_block(existing, kAgentsSubject);
  if (!span) return span.failure();
  if (!*span) return append_block(existing, section);
  std::string text(existing.substr(0, (*span)->begin));
  text += section;
  text += existing.substr((*span)->end);
  return text;
}

Result<SyncPlan> plan_sync(const SettingsDocument& document, std::string_view project_path) {
  Result<ProjectFolder> folder = resolve_project_folder(project_path);
  if (!folder) return folder.failure();
  SyncPlan plan;
  plan.agents.file = "AGENTS.md";
  plan.agents.path = platform::join_path(folder->path, "AGENTS.md");

  Result<std::optional<std::string>> existing =
      read_instruction_file(plan.agents.path, kAgentsSubject);
  if (!existing) return existing.failure();
  plan.agents.exists = existing->has_value();
  if (*existing) plan.agents.existing = std::move(**existing);
  // The caller's text, not the key: a key made lossy by a file name that is
  // not Unicode names no folder, while the caller's text names this one.
  const std::string caller_text(project_path);
  Result<JsonValue> effective = effective_settings(document, &caller_text);
  if (!effective) return effective.failure();
  Result<std::string> section = render_managed_section(*effective);
  if (!section) return section.failure();
  Result<std::string> updated = splice_managed_section(plan.agents.existing, *section);
  if (!updated) return updated.failure();
  plan.section = std::move(*section);
  plan.agents.updated = std::move(*updated);

  Result<std::vector<PlannedFile>> companions = plan_companions(folder->path);
  if (!companions) return companions.failure();
  plan.companions = std::move(*companions);
  return plan;
}

bool plan_changes_files(const SyncPlan& plan) {
  if (plan.agents.would_change()) return true;
  for (const PlannedFile& companion : plan.companions) {
    if (companion.would_change()) return true;
  }
  return false;
}

Status apply_sync(const SyncPlan& plan) {
  if (plan.agents.would_change()) {
    Status written = replace_file_atomically(plan.agents.path, plan.agents.updated);
    if (!written) return written.failure();
  }
  for (const PlannedFile& companion : plan.companions) {
    if (!companion.would_change()) continue;
    Status written = replace_file_atomically(companion.path, companion.updated);
    if (!written) return Failure{in_file(companion.file, written.message())};
  }
  return Status();
}

JsonValue sync_report(const SyncPlan& plan, bool applied) {
  JsonValue result = JsonValue::object();
  result["applied"] = applied;
  result["managedSection"] = plan.section;
  result["note"] = kNote;
  result["path"] = platform::path_to_text(plan.agents.path);
  result["wouldChange"] = plan.agents.would_change();
  if (plan.companions.empty()) return result;
  JsonValue companions = JsonValue::array();
  for (const PlannedFile& companion : plan.companions) {
    companions.push_back({{"file", companion.file}, {"wouldChange", companion.would_change()}});
  }
  result["companions"] = std::move(companions);
  return result;
}

ToolOutcome sync_agents_md(const SettingsDocument& document, const JsonValue& arguments) {
  const std::string* project_path = string_member(arguments, "projectPath");
  if (project_path == nullptr) return Failure{"projectPath is required"};
  Result<SyncPlan> plan = plan_sync(document, *project_path);
  if (!plan) return plan.failure();
  bool applied = apply_requested(arguments) && plan_changes_files(*plan);
  if (applied) {
    Status written = apply_sync(*plan);
    if (!written) return written.failure();
  }
  return sync_report(*plan, applied);
}

}  // namespace vs
