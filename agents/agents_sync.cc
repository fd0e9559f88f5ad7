#include "agents/agents_sync.h"

#include <optional>
#include <string>
#include <utility>

#include "agents/managed_section.h"
#include "common/unicode.h"
#include "platform/platform.h"
#include "settings/atomic_file.h"
#include "settings/effective_settings.h"
#include "settings/project_folder.h"

namespace vs {
namespace {

constexpr std::string_view kMalformedMarkers = "AGENTS.md has malformed Settings markers";
constexpr std::string_view kReversedMarkers = "AGENTS.md markers are reversed";
constexpr std::string_view kNote =
    "Only the marked Settings section is managed. Preview is the default; apply=true writes "
    "the file.";

// Non-overlapping occurrences of `marker`, matched as exact bytes.
std::size_t count_occurrences(std::string_view text, std::string_view marker) {
  std::size_t count = 0;
  for (std::size_t at = text.find(marker); at != std::string_view::npos;
       at = text.find(marker, at + marker.size())) {
    ++count;
  }
  return count;
}

// A section carries its markers once each, at its two ends. Guidance or a
// blocked term holding a marker text would otherwise be written into the
// file, and every later sync of it would fail on malformed markers.
bool is_well_formed_section(std::string_view section) {
  return section.starts_with(kStartMarker) && section.ends_with(kEndMarker) &&
         count_occurrences(section, kStartMarker) == 1 &&
         count_occurrences(section, kEndMarker) == 1;
}

// No markers yet: the user's text keeps everything but its trailing white
// space, and the section follows after one empty line.
std::string append_section(std::string_view existing, std::string_view section) {
  std::string text;
  if (!existing.empty()) {
    text = unicode::trim_white_space_end(existing);
    text += "\n\n";
  }
  text += section;
  text += '\n';
  return text;
}

// True when the name itself is taken although what it leads to is not there:
// a dangling link.
bool names_a_link(const platform::NativePath& path) {
  platform::OsResult<std::optional<platform::FileStamp>> own =
      platform::file_stamp(path, platform::FinalLink::kRefuse);
  return own.ok() && own.value().has_value();
}

// The existing text of AGENTS.md, or the empty text when it does not exist.
// A final link is refused, dangling or not, so a linked file is never copied
// into the project and a link is never replaced by a file; at most one byte
// over the limit is read, so the size check comes first.
Result<std::string> read_existing_text(const platform::NativePath& path) {
  if (!platform::file_type(path).ok() && !names_a_link(path)) return std::string();
  platform::OsResult<std::string> bytes =
      platform::read_file(path, kAgentsFileLimit + 1, platform::FinalLink::kRefuse);
  if (!bytes.ok()) return Failure{bytes.error().text};
  if (bytes.value().size() > kAgentsFileLimit) return Failure{"AGENTS.md exceeds 1 MiB"};
  if (!unicode::is_valid_utf8(bytes.value())) {
    return Failure{"stream did not contain valid UTF-8"};
  }
  return std::move(bytes.value());
}

bool apply_requested(const JsonValue& arguments) {
  const JsonValue* apply = find_member(arguments, "apply");
  return apply != nullptr && apply->is_boolean() && apply->get<bool>();
}

}  // namespace

Result<std::string> splice_managed_section(std::string_view existing, std::string_view section) {
  std::size_t starts = count_occurrences(existing, kStartMarker);
  std::size_t ends = count_occurrences(existing, kEndMarker);
  bool no_markers = starts == 0 && ends == 0;
  if (!no_markers && (starts != 1 || ends != 1)) return Failure{std::string(kMalformedMarkers)};
  if (!is_well_formed_section(section)) return Failure{std::string(kMalformedMarkers)};
  if (no_markers) return append_section(existing, section);

  std::size_t start = existing.find(kStartMarker);
  std::size_t end = existing.find(kEndMarker);
  if (end < start) return Failure{std::string(kReversedMarkers)};
  std::string text(existing.substr(0, start));
  text += section;
  text += existing.substr(end + kEndMarker.size());
  return text;
}

ToolOutcome sync_agents_md(const SettingsDocument& document, const JsonValue& arguments) {
  const std::string* project_path = string_member(arguments, "projectPath");
  if (project_path == nullptr) return Failure{"projectPath is required"};
  Result<ProjectFolder> folder = resolve_project_folder(*project_path);
  if (!folder) return folder.failure();
  platform::NativePath agents_path = platform::join_path(folder->path, "AGENTS.md");

  Result<std::string> existing = read_existing_text(agents_path);
  if (!existing) return existing.failure();
  // The caller's text, not the key: a key made lossy by a file name that is
  // not Unicode names no folder, while the caller's text names this one.
  Result<JsonValue> effective = effective_settings(document, project_path);
  if (!effective) return effective.failure();
  Result<std::string> section = render_managed_section(*effective);
  if (!section) return section.failure();
  Result<std::string> updated = splice_managed_section(*existing, *section);
  if (!updated) return updated.failure();

  bool would_change = *updated != *existing;
  bool applied = would_change && apply_requested(arguments);
  if (applied) {
    Status written = replace_file_atomically(agents_path, *updated);
    if (!written) return written.failure();
  }

  JsonValue result = JsonValue::object();
  result["applied"] = applied;
  result["managedSection"] = std::move(*section);
  result["note"] = kNote;
  result["path"] = platform::path_to_text(agents_path);
  result["wouldChange"] = would_change;
  return result;
}

}  // namespace vs
