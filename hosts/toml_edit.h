#pragma once

// Sets or removes our server's table in a TOML file that belongs to someone
// else. Only the lines of that table (and its sub-tables) change; every
// other byte, comments and line ends included, stays. The result is read
// again before it is returned.

#include <string_view>

#include "common/result.h"
#include "hosts/entry_edit.h"

namespace vs::hosts {

// Applies `change` to `text`: the table [<member>.<name>] is added at the
// end, or, when there, only the members we write are set (see
// owned_steps), each on its own line, every other line of the table and
// its sub-tables staying; removing takes the table and its sub-tables out
// with the blank line before each. The entry's "command", "args" and "env" become
// `command = ...`, `args = [...]` and `env = { ... }`; strings are literal
// ('...') unless they hold a quote or a control character.
// Failures: "<line>:<column>: <what>" when the text does not parse; our
// server defined another way (inline table, dotted keys, array of tables,
// twice), or the member not a table, with a message that says so.
Result<Edited> edit_toml_file(std::string_view text, const EntryChange& change);

// A TOML string for `text`: '...' when it can be one, else "..." escaped.
std::string toml_string(std::string_view text);

}  // namespace vs::hosts
