// The `sync` sub-command: previews, writes or checks a project's AGENTS.md
// section and the companion files that import it, for terminals, commit
// hooks and CI.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/agents_sync.h"
#include "common/json.h"
#include "common/unified_diff.h"
#include "entry/command_failure.h"
#include "entry/entry.h"

namespace vs {
namespace {

constexpr std::string_view kUsage =
    "Usage: velmora-settings sync <project-folder> [--apply | --check] [--format json|text]";
constexpr std::string_view kFailurePrefix = "Settings sync: ";

enum class SyncMode { kPreview, kApply, kCheck };

struct SyncRequest {
  std::string folder;
  SyncMode mode = SyncMode::kPreview;
  bool text = false;
};

bool is(const platform::Argument& argument, std::string_view text) {
  return argument.valid && argument.text == text;
}

// sync <folder> [--apply | --check] [--format json|text], in any order: the
// one argument that does not begin with "--" is the folder. Two folders, an
// option given twice, --apply with --check, an unknown option or format, or
// no folder give the usage line.
Result<SyncRequest> parse_request(const std::vector<platform::Argument>& arguments) {
  const Failure usage{std::string(kUsage)};
  SyncRequest request;
  std::optional<const platform::Argument*> folder;
  bool has_mode = false;
  bool has_format = false;
  for (std::size_t at = 2; at < arguments.size(); ++at) {
    const platform::Argument& argument = arguments[at];
    if (is(argument, "--apply") || is(argument, "--check")) {
      if (has_mode) return usage;
      has_mode = true;
      request.mode = is(argument, "--apply") ? SyncMode::kApply : SyncMode::kCheck;
    } else if (is(argument, "--format")) {
      if (has_format || at + 1 == arguments.size()) return usage;
      const platform::Argument& value = arguments[++at];
      if (!is(value, "json") && !is(value, "text")) return usage;
      has_format = true;
      request.text = is(value, "text");
    } else if (argument.text.starts_with("--") || folder) {
      return usage;
    } else {
      folder = &argument;
    }
  }
  if (!folder) return usage;
  // Usage comes first; only then must the folder be Unicode text.
  if (!(*folder)->valid) return Failure{std::string(kArgumentNotUnicode)};
  request.folder = (*folder)->text;
  return request;
}

// What is said of each file that changes.
std::string_view verb_for(SyncMode mode) {
  switch (mode) {
    case SyncMode::kApply:
      return "written";
    case SyncMode::kCheck:
      return "out of date";
    case SyncMode::kPreview:
      break;
  }
  return "would change";
}

// One line per file that changes ("<file>: <verb>"), with its unified diff
// when checking, then "<changed> of <all> file(s) <verb>".
std::string text_report(const SyncPlan& plan, SyncMode mode) {
  std::vector<const PlannedFile*> files{&plan.agents};
  for (const PlannedFile& companion : plan.companions) files.push_back(&companion);
  const std::string verb(verb_for(mode));
  std::string text;
  std::size_t changed = 0;
  for (const PlannedFile* file : files) {
    if (!file->would_change()) continue;
    ++changed;
    text += file->file + ": " + verb + "\n";
    if (mode == SyncMode::kCheck) {
      text += unified_diff(file->exists ? "a/" + file->file : std::string("/dev/null"),
                           "b/" + file->file, file->existing, file->updated);
    }
  }
  text += std::to_string(changed) + " of " + std::to_string(files.size()) +
          (files.size() == 1 ? " file " : " files ") + verb + "\n";
  return text;
}

}  // namespace

int run_sync_command(const SettingsDocument& document,
                     const std::vector<platform::Argument>& arguments,
                     platform::OutputStream& out, platform::OutputStream& err) {
  const Result<SyncRequest> request = parse_request(arguments);
  if (!request) return fail(err, request.message());
  const Result<SyncPlan> plan = plan_sync(document, request->folder);
  if (!plan) return fail(err, std::string(kFailurePrefix) + plan.message());

  const bool changes = plan_changes_files(*plan);
  const bool applied = request->mode == SyncMode::kApply && changes;
  if (applied) {
    const Status written = apply_sync(*plan);
    if (!written) return fail(err, std::string(kFailurePrefix) + written.message());
  }
  if (request->text) {
    out.write(text_report(*plan, request->mode));
  } else {
    out.write(to_pretty_json(sync_report(*plan, applied)) + "\n");
  }
  out.flush();
  return request->mode == SyncMode::kCheck && changes ? 1 : 0;
}

}  // namespace vs
