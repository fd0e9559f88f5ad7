#pragma once

// `install` and `uninstall` over the host table: which hosts, which files,
// and the report of what happened to each.

#include <optional>
#include <string>
#include <vector>

#include "hosts/host_paths.h"
#include "hosts/host_table.h"
#include "platform/platform.h"

namespace vs::hosts {

struct Request {
  bool uninstall = false;
  // Hosts named by the user, in any order; empty: every host found here.
  std::vector<const Host*> named;
  // Project files below this folder instead of the user files.
  std::optional<platform::NativePath> project;
  bool dry_run = false;
  // Install: the post-edit hook too; uninstall: the hook alone (a plain
  // uninstall takes the hook out with the server).
  bool hooks = false;
  // A dry run whose status says whether anything would change.
  bool check = false;
  // The executable's absolute path and, when set, the settings folder made
  // absolute: what the entry carries (install only).
  std::string command;
  std::optional<std::string> data_home;
};

// Runs the request over the hosts in table order and writes one line per
// host on `out`:
//   "<host>: added|updated|unchanged|removed|not registered  <path>"
//   "<host>: updated  <path> (was <old command>)"
//   "<host>: not found  <path>"   (or "(no project file)", "(<why>)")
//   "<host>: refused  <path>: <why>" or "<path>:<line>:<column>: <what>"
// A dry run prints each change as a unified diff after its line and writes
// nothing. After a real run that changed the file of a host that reads it
// only at start, a last line says which hosts to restart. A file shared by
// two hosts is edited once, by the first; the second's line ends with
// " (shared with <host>)". With hooks, each host found adds
//   "<host> hook: added|updated|unchanged|removed|not registered|refused  <path>"
// or "<host>: no hooks" for a host without one; a plain uninstall adds the
// hook line only where it removed a hook or was refused. Returns 1 when a
// host was refused, or for a check when something would change; 2 when no
// host was named and none was found (saying so on `err`); else 0.
int register_with_hosts(const Request& request, const HostEnvironment& environment,
                        platform::OutputStream& out, platform::OutputStream& err);

}  // namespace vs::hosts
