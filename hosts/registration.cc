/*
 * Turns one install or uninstall request into edits of the chosen hosts' configuration files and a
 * report of what came of each. The hosts are walked in table order; within a host the server entry
 * is handled before the hook, since the hook step looks at what the server step recorded. One Run
 * object carries that record from host to host, together with the flags from which the restart
 * line and the exit status are worked out. A failure on one host marks the run as refused, and the
 * walk goes on with the next.
 */
#include "hosts/registration.h"

#include <algorithm>
#include <map>

#include "hosts/host_file.h"
#include "hosts/host_paths.h"

namespace vs::hosts {
namespace {

using platform::NativePath;

std::string_view word_for(Change change) {
  switch (change) {
    case Change::kAdded:
      return "added";
    case Change::kUpdated:
      return "updated";
    case Change::kRemoved:
      return "removed";
    case Change::kNotRegistered:
      return "not registered";
    case Change::kUnchanged:
      break;
  }
  return "unchanged";
}

bool changes_file(Change change) {
  return change == Change::kAdded || change == Change::kUpdated || change == Change::kRemoved;
}

std::string line(const Host& host, std::string_view word, std::string_view rest) {
  return std::string(host.name) + ": " + std::string(word) + "  " + std::string(rest) + "\n";
}

// "<path>: <why>", or "<path>:<line>:<column>: <what>" for a located fault.
std::string refusal(std::string_view shown, const std::string& why) {
  // A located fault starts with its line number, so the first character decides: "3:7: expected ]"
  // gives "<path>:3:7: expected ]", while other text gets a space after the colon. An empty reason
  // counts as not located.
  const bool at_position = !why.empty() && why.front() >= '0' && why.front() <= '9';
  return std::string(shown) + (at_position ? ":" : ": ") + why;
}

// The restart line for the hosts whose file changed and that read it only
// at start; "" when there are none.
std::string restart_note(const std::vector<const Host*>& changed) {
  std::string names;
  bool quit_first = false;
  for (const Host* host : changed) {
    if (host->reload == Reload::kLive) continue;
    names += (names.empty() ? "" : ", ") + std::string(host->name);
    if (host->reload == Reload::kQuitFirst) {
      quit_first = true;
    }
  }
  if (names.empty()) return "";
  std::string note = "Restart " + names + " to load the change";
  if (quit_first) {
    note += "; quit claude-desktop completely first (from its tray or menu bar icon), since while it runs "
            "it writes its own copy of the file back";
  }
  return note + ".\n";
}

// State of one register_with_hosts call. The first four members are filled by position there, so
// their order matters. The Host pointers lead to elements of host_table() and are compared by
// address.
struct Run {
  const Request& request;
  platform::OutputStream& out;
  std::map<NativePath, std::pair<const Host*, std::string>> edited_by;  // files edited in this run: by whom, what came of it
  std::vector<const Host*> changed;
  bool refused = false;
  bool would_change = false;
  bool any_found = false;
};

// The host whose entry form a file takes: a project file shared by hosts
// holds the form of the first of them in the table (.mcp.json holds
// claude-code's), whichever host the user named.
const Host& form_for(const Host& host, bool project) {
  if (!project) return host;
  for (const Host& first : host_table()) {
    if (first.project_file == host.project_file) return first;
  }
  return host;
}

bool is_named(const Request& request, const Host& host) {
  // Compares addresses, not names: the pointers in request.named must come from host_table(), as a
  // copy of a Host would not match.
  return std::find(request.named.begin(), request.named.end(), &host) != request.named.end();
}

// The path, and for an update the command the old entry ran.
std::string outcome_text(const std::string& shown, const FileOutcome& outcome) {
  if (outcome.change != Change::kUpdated) return shown;
  return shown + " (was " + (outcome.old_command.empty() ? std::string("no command") : outcome.old_command) + ")";
}

void note_change(Run& run, const Host& host, Change change) {
  if (!changes_file(change)) return;
  // Set ahead of the dry_run return, as the status of a check depends on it; the restart list is
  // for files really written. A host can come here twice, for its server entry and for its hook,
  // and is listed once.
  run.would_change = true;
  if (run.request.dry_run) return;
  if (std::find(run.changed.begin(), run.changed.end(), &host) == run.changed.end()) run.changed.push_back(&host);
}

// Our post-edit hook in the host's hook file.
void handle_hook(Run& run, const Host& host, const HostEnvironment& environment) {
  const Request& request = run.request;
  if (!host.hook) {
    if (request.hooks) run.out.write(std::string(host.name) + ": no hooks\n");
    return;
  }
  const HookRow& row = *host.hook;
  const std::string label = std::string(host.name) + " hook";
  const bool plain_uninstall = request.uninstall && !request.hooks;
  Result<NativePath> path = request.project ? Result<NativePath>(hook_project_file(row, *request.project))
                                            : hook_user_file(row, environment);
  if (!path) {
    run.refused = true;
    run.out.write(label + ": refused  (" + path.message() + ")\n");
    return;
  }
  const std::string shown = platform::path_to_text(*path);
  const JsonValue entry =
      hook_entry_for(row, environment.os == platform::OsFamily::kWindows, request.command, request.data_home);
  const bool own_file = request.project && row.own_project_file;
  const JsonValue fresh = JsonValue::object({{"version", 1}});
  const HookChange change{row.event, [&row](const JsonValue& element) { return is_our_hook(row, element); },
                          request.uninstall ? nullptr : &entry, own_file ? &fresh : nullptr};
  Result<FileOutcome> outcome = edit_hook_file(*path, shown, row.format, change, request.dry_run, own_file);
  if (!outcome) {
    run.refused = true;
    // A file the server's line already refused is not reported twice.
    const auto server = run.edited_by.find(*path);
    // Works because handle_host runs handle_server first: edited_by then holds this path when
    // server entry and hook live in one file. The refusal still counts, as run.refused is set
    // above.
    if (plain_uninstall && server != run.edited_by.end() && server->second.second == "refused") return;
    run.out.write(label + ": refused  " + refusal(shown, outcome.message()) + "\n");
    return;
  }
  if (plain_uninstall && outcome->change != Change::kRemoved) return;
  const std::string rest = outcome_text(shown, *outcome);
  run.out.write(label + ": " + std::string(word_for(outcome->change)) + "  " + rest + "\n");
  run.out.write(outcome->diff);
  note_change(run, host, outcome->change);
}

void handle_server(Run& run, const Host& host, const UserFile& file) {
  const Request& request = run.request;
  const std::string shown = platform::path_to_text(file.path);
  // A second edit of a shared file would find the first one's work done and report unchanged or
  // not registered, so the later host repeats the first one's word instead.
  if (auto earlier = run.edited_by.find(file.path); earlier != run.edited_by.end()) {
    const auto& [first, word] = earlier->second;
    run.out.write(line(host, word, shown + " (shared with " + std::string(first->name) + ")"));
    return;
  }
  // Recorded as refused before the edit, so the early return below leaves the right word for later
  // hosts and for handle_hook; a success overwrites it.
  run.edited_by[file.path] = {&host, "refused"};
  const JsonValue entry = entry_for(form_for(host, request.project.has_value()), request.command, request.data_home);
  const EntryChange change{host.member, kServerName, request.uninstall ? nullptr : &entry};
  Result<FileOutcome> outcome = edit_host_file(file.path, shown, host.format, change, request.dry_run);
  if (!outcome) {
    run.refused = true;
    run.out.write(line(host, "refused", refusal(shown, outcome.message())));
    return;
  }
  const std::string rest = outcome_text(shown, *outcome);
  run.edited_by[file.path].second = word_for(outcome->change);
  run.out.write(line(host, word_for(outcome->change), rest));
  run.out.write(outcome->diff);
  note_change(run, host, outcome->change);
}

void handle_host(Run& run, const Host& host, const HostEnvironment& environment) {
  const Request& request = run.request;
  const bool named = is_named(request, host);
  Result<UserFile> file = Failure{""};
  if (request.project) {
    std::optional<UserFile> project = project_file(host, *request.project);
    if (!project) {
      run.out.write(line(host, "not found", "(no project file)"));
      return;
    }
    file = *project;
  } else {
    file = user_file(host, environment);
  }
  if (!file) {
    // A user file that cannot be determined is a refusal when the user asked for this host by
    // name, and in the kManyPackages case for unnamed hosts too; otherwise it counts as not found
    // and leaves run.refused alone.
    if (named || file.message().starts_with(kManyPackages)) {
      run.refused = true;
      run.out.write(line(host, "refused", "(" + file.message() + ")"));
    } else {
      run.out.write(line(host, "not found", "(" + file.message() + ")"));
    }
    return;
  }
  const std::string shown = platform::path_to_text(file->path);
  // A named host is edited even when is_found says no; without names, hosts not found are passed
  // over.
  if (!named && !is_found(*file)) {
    run.out.write(line(host, "not found", shown));
    return;
  }
  // Set before the edits, so a host that is then refused still counts as found.
  run.any_found = true;
  if (!(request.uninstall && request.hooks)) handle_server(run, host, *file);
  if (request.hooks || request.uninstall) handle_hook(run, host, environment);
}

}  // namespace

int register_with_hosts(const Request& request, const HostEnvironment& environment,
                        platform::OutputStream& out, platform::OutputStream& err) {
  Run run{request, out, {}, {}};
  for (const Host& host : host_table()) {
    if (!request.named.empty() && !is_named(request, host)) continue;
    handle_host(run, host, environment);
  }
  out.write(restart_note(run.changed));
  // Flushed so that the report is out before the message on err.
  out.flush();
  // A refusal outranks the nothing-found status 2. Only dry_run is handed to the edit functions,
  // so a caller that sets check must set dry_run with it.
  if (run.refused || (request.check && run.would_change)) return 1;
  if (request.named.empty() && !run.any_found) {
    err.write(request.project ? "No agent host has a folder in this project; name one with --host.\n"
                              : "No agent host found here; name one with --host.\n");
    return 2;
  }
  return 0;
}

}  // namespace vs::hosts
