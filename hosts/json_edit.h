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

// What a host's reader takes besides plain JSON.
struct JsonSyntax {
  bool comments = false;         // // and /* */ comments
  bool trailing_commas = false;  // a comma after the last value before } or ]
};

// Applies `change` to the file text `text` (empty or white space only reads
// as {}), read with `syntax`. What the hosts read but a strict reader does
// not (a lone surrogate escape, a number beyond double range, nesting of
// any depth, CR alone as line end) is accepted and kept as it is. A new entry is indented like its siblings, or
// one indentation unit (the file's, else two spaces) deeper than its
// object; a missing member is added at the end of the top-level object.
// Removing takes the entry and its separator out; the member stays.
// Failures: "<line>:<column>: <what>" when the text does not parse, "the
// top level is not an object", "\"<member>\" is not an object",
// "\"<name>\" appears twice" (for the member or for our entry).
Result<Edited> edit_json_file(std::string_view text, JsonSyntax syntax,
                              const EntryChange& change);

// Applies `change` to the array "hooks".<event> of the file text, keeping
// every other byte as edit_json_file does: a new element is written after
// the last one in the manner of its siblings; "hooks" and the event are
// added when missing and stay, emptied, when our element is taken out. An
// element equal to ours is unchanged; another element of ours is replaced
// whole. Failures as edit_json_file's, and "\"hooks\" is not an object",
// "\"<event>\" is not an array", "our hook appears twice in \"<event>\"".
Result<Edited> edit_json_hooks(std::string_view text, JsonSyntax syntax, const HookChange& change);

}  // namespace vs::hosts
