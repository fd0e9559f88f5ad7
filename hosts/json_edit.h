#pragma once

// Sets or removes one entry in a JSON or JSONC file that belongs to someone
// else, changing no byte outside that entry: comments, trailing commas,
// member order, indentation, line ends, a byte order mark and the final
// line end all stay. The result is parsed again and compared with the old
// document plus the one change before it is returned.

#include <string_view>

#include "common/result.h"
#include "hosts/entry_edit.h"

namespace vs::hosts {

// Applies `change` to the file text `text` (empty or white space only reads
// as {}). `comments_allowed` reads JSONC: // and /* */ comments and a comma
// before a closing bracket. A new entry is indented like its siblings, or
// one indentation unit (the file's, else two spaces) deeper than its
// object; a missing member is added at the end of the top-level object.
// Removing takes the entry and its separator out; the member stays.
// Failures: "<line>:<column>: <what>" when the text does not parse, "the
// top level is not an object", "\"<member>\" is not an object",
// "\"<name>\" appears twice" (for the member or for our entry).
Result<Edited> edit_json_file(std::string_view text, bool comments_allowed,
                              const EntryChange& change);

}  // namespace vs::hosts
