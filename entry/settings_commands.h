#pragma once

// The `get`, `set` and `unset` sub-commands read their command line into the
// arguments object of get_settings or set_setting, so that every check, every
// message and every save is the tool's own.
//
// Grammar (element 1 is the command):
//   get   [<key>]            [--project <folder>]
//   set   <key> <value>...   [--project <folder>]
//   unset <key>              [--project <folder>]
// `--project <folder>` may stand anywhere after the command. A lone `--` ends
// the options: every argument after it is a key or a value, even one that
// starts with `--`. Before it, any other argument that starts with `--` is an
// unknown option.

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/platform.h"

namespace vs {

struct SettingsCommandLine {
  std::string command;                 // "get", "set" or "unset"
  std::optional<std::string> key;      // absent only for `get`
  std::vector<std::string> values;     // `set` only; may be empty
  std::optional<std::string> project;  // the folder after --project
};

// Reads arguments[1..]. Fails with the command's usage line (a missing key;
// a second key or value for `get` or `unset`; an unknown option; --project
// twice), "--project requires a folder" when it is the last argument, and,
// once the usage is right, "Argument is not valid Unicode text" when the
// key, a value or the folder is not.
Result<SettingsCommandLine> parse_settings_command_line(
    const std::vector<platform::Argument>& arguments);

// The set_setting arguments for `set` and `unset`: `key`, `scope` (`project`
// with a folder, else `global`), `projectPath` and `value`. `unset` clears
// (`value` null) and fails with "Unknown setting key" for any key but the
// four, so that a misspelt key is never reported as cleared. For `set` the
// values become the key's type: each one a term of `writing.blockedTerms`
// (none: no terms); for the others they are joined by one space, a limit
// taken as a number only when written as a JSON integer without a sign
// ("8", not "08", "+8" or "8.0") and kept as text otherwise, which
// validation then rejects with the limit's own message. With no values
// there is no `value` member, and for a key other than the four the value
// is the joined text: set_setting then fails with its own message.
Result<JsonValue> set_setting_arguments(const SettingsCommandLine& line);

}  // namespace vs
