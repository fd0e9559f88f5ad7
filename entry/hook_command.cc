// The `hook` sub-command: run by an agent host after each tool call, it
// checks the pages that the tool wrote and answers the host with their
// violations, so the agent revises its copy while it writes.
//
// It is never in the agent's way on a failure of its own: whatever goes
// wrong (arguments, input, settings, files), it exits with status 0, writes
// nothing on standard output and one line on standard error, which hosts
// show to the user and not to the model.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "copycheck/copy_check.h"
#include "copycheck/html_discovery.h"
#include "entry/command_failure.h"
#include "entry/entry.h"
#include "hosts/hook_event.h"
#include "report/hook_answer.h"
#include "settings/settings_file.h"

namespace vs {
namespace {

constexpr std::string_view kUsage = "Usage: velmora-settings hook [--settings-home <folder>]";

// A hook's own failure: one line on `err`, and status 0 so the host carries
// on as if the hook were not there.
int step_aside(platform::OutputStream& err, std::string message) {
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  fail(err, "velmora-settings hook: " + message);
  return 0;
}

// `hook` alone, or `hook --settings-home <folder>`: the folder that holds
// settings.json, as SETTINGS_DATA_HOME names it, for this run only. Hosts
// start hooks through a shell of their own choosing, so a variable cannot be
// set on the command line the same way in every host; an argument can.
// Returns the settings file to read, or the usage failure.
Result<platform::NativePath> settings_file_of(const std::vector<platform::Argument>& arguments) {
  if (arguments.size() == 2) return settings_file_path();
  if (arguments.size() != 4 || !arguments[2].valid || arguments[2].text != "--settings-home") {
    return Failure{std::string(kUsage)};
  }
  if (!arguments[3].valid) return Failure{std::string(kArgumentNotUnicode)};
  return settings_file_in(platform::path_from_text(arguments[3].text));
}

// All of standard input up to kHookEventLimit bytes. More than that is read
// to its end and dropped (the host's write is not left hanging on a full
// pipe), and fails.
Result<std::string> read_event(platform::InputStream& in) {
  std::string text;
  std::string chunk(65536, '\0');
  for (;;) {
    const std::ptrdiff_t got = in.read(chunk.data(), chunk.size());
    if (got < 0) return Failure{"Hook event could not be read"};
    if (got == 0) return text;
    text.append(chunk.data(), static_cast<std::size_t>(got));
    if (text.size() > hosts::kHookEventLimit) break;
  }
  text = std::string();
  constexpr std::size_t kMostDropped = std::size_t{1} << 30;
  for (std::size_t dropped = 0; dropped < kMostDropped;) {
    const std::ptrdiff_t got = in.read(chunk.data(), chunk.size());
    if (got <= 0) break;
    dropped += static_cast<std::size_t>(got);
  }
  return Failure{"Hook event exceeds 64 MiB"};
}

bool is_rooted(const platform::NativePath& path) {
  return path.is_absolute() || path.has_root_path();
}

// The final name of a path as text.
std::string final_name(const platform::NativePath& path) {
  return platform::path_to_text(path.filename());
}

// A written file as the event names it, taken against the event's folder
// when relative.
platform::NativePath as_written(const std::string& cwd, const std::string& text) {
  platform::NativePath path = platform::path_from_text(text);
  if (cwd.empty() || is_rooted(path)) return path;
  return platform::join_path(platform::path_from_text(cwd), path);
}

// How the answer shows a page: relative to the event's folder when the page
// lies below it, else as an absolute path.
std::string shown_path(const std::optional<platform::NativePath>& folder,
                       const platform::NativePath& canonical, const platform::NativePath& written) {
  if (folder) {
    for (auto above = platform::canonical_parent(canonical); above;
         above = platform::canonical_parent(*above)) {
      if (*above == *folder) return platform::relative_text(*folder, canonical);
    }
  }
  return platform::path_to_text(is_rooted(written) ? written : canonical);
}

// The pages of one event, each checked alone as `check <page>` would check
// it. A page that is gone or cannot be checked is left out; `skipped` keeps
// why, for the line on standard error when nothing could be checked.
struct CheckedPages {
  std::vector<std::string> shown;
  std::vector<LocatedReport> reports;
  std::string skipped;
};

CheckedPages check_pages(const SettingsDocument& document, const hosts::HookEvent& event,
                         const std::vector<platform::NativePath>& written) {
  CheckedPages out;
  const std::string folder_text = event.cwd.empty() ? std::string(".") : event.cwd;
  std::optional<platform::NativePath> folder;
  if (auto canonical = platform::canonical_path(platform::path_from_text(folder_text));
      canonical.ok()) {
    folder = std::move(canonical.value());
  }
  std::vector<platform::NativePath> seen;
  for (const platform::NativePath& path : written) {
    auto canonical = platform::canonical_path(path);
    if (!canonical.ok()) {
      if (out.skipped.empty()) out.skipped = platform::path_to_text(path) + ": " + canonical.error().text;
      continue;
    }
    // A link is judged by the name of the file it leads to, as the check does.
    if (!is_checked_page_name(final_name(canonical.value()))) continue;
    bool again = false;
    for (const platform::NativePath& earlier : seen) again = again || earlier == canonical.value();
    if (again) continue;
    seen.push_back(canonical.value());
    JsonValue arguments = JsonValue::object();
    arguments["path"] = platform::path_to_text(canonical.value());
    Result<LocatedReport> located = check_website_copy_located(document, arguments);
    if (!located.ok()) {
      if (out.skipped.empty()) out.skipped = platform::path_to_text(path) + ": " + located.message();
      continue;
    }
    out.shown.push_back(shown_path(folder, canonical.value(), path));
    out.reports.push_back(std::move(located.value()));
  }
  return out;
}

}  // namespace

int run_hook_command(const std::vector<platform::Argument>& arguments, platform::InputStream& in,
                     platform::OutputStream& out, platform::OutputStream& err) {
  const Result<platform::NativePath> settings_file = settings_file_of(arguments);
  if (!settings_file.ok()) return step_aside(err, settings_file.message());
  const Result<std::string> text = read_event(in);
  if (!text.ok()) return step_aside(err, text.message());
  const Result<hosts::HookEvent> event = hosts::read_hook_event(*text);
  if (!event.ok()) return step_aside(err, event.message());

  // Most events name no page at all: they end here, before any file is read.
  std::vector<platform::NativePath> written;
  for (const std::string& path : event->paths) {
    platform::NativePath native = as_written(event->cwd, path);
    if (is_checked_page_name(final_name(native))) written.push_back(std::move(native));
  }
  if (written.empty()) return 0;

  const Result<SettingsDocument> document = load_settings(*settings_file);
  if (!document.ok()) return step_aside(err, "Settings: " + document.message());
  const CheckedPages checked = check_pages(*document, *event, written);
  if (checked.reports.empty()) {
    if (checked.skipped.empty()) return 0;
    return step_aside(err, "no written page left to check (" + checked.skipped + ")");
  }
  std::vector<HookPage> pages;
  for (std::size_t i = 0; i < checked.reports.size(); ++i) {
    pages.push_back(HookPage{checked.shown[i], &checked.reports[i]});
  }
  const std::string answer = hook_answer(pages);
  if (answer.empty()) return 0;
  out.write(answer);
  out.flush();
  return 0;
}

}  // namespace vs
