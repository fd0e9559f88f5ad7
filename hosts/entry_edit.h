#pragma once

// What the file editors share: the change asked for and what came of it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace vs::hosts {

// Our entry `name` in the host's list `member`: set to `*entry`, or taken
// out when `entry` is null.
struct EntryChange {
  std::string_view member;
  std::string_view name;
  const JsonValue* entry = nullptr;
};

// Our hook in the array hooks.<event>: set to `*entry`, or taken out when
// `entry` is null. `is_ours` tells our element from the others.
struct HookChange {
  std::string_view event;
  std::function<bool(const JsonValue&)> is_ours;
  const JsonValue* entry = nullptr;
  // The document a new (or empty) file starts as, before "hooks" is added.
  const JsonValue* fresh = nullptr;
};

// The variable of the entry's "env" that always belongs to us.
inline constexpr std::string_view kDataHomeVariable = "SETTINGS_DATA_HOME";

// One member of our entry that install owns: `path` below the entry (a key,
// or "env" and a variable), set to `value`, or taken out when it has none.
struct OwnedStep {
  std::vector<std::string> path;
  std::optional<JsonValue> value;
};

// What brings `old`, our entry as the host file holds it (an object), to
// carry the members `ours` writes: each member of `ours` but "env", and of
// "env" only kDataHomeVariable (set when `ours` carries it, taken out when
// not; "env" itself added when missing and `ours` has one, replaced whole
// when it is not an object). Every other member the user put in stays.
// Empty when `old` carries them all already.
std::vector<OwnedStep> owned_steps(const JsonValue& old, const JsonValue& ours);

// `entry` with the steps made.
JsonValue with_steps(JsonValue entry, const std::vector<OwnedStep>& steps);

enum class Change { kAdded, kUpdated, kUnchanged, kRemoved, kNotRegistered };

struct Edited {
  Change change = Change::kUnchanged;
  std::string text;         // the whole new file (the old one when nothing changes)
  std::string old_command;  // kUpdated: the command the old entry ran ("" when none)
};

// One replacement in a text: `erase` bytes at `at` give way to `insert`.
struct Splice {
  std::size_t at = 0;
  std::size_t erase = 0;
  std::string insert;
};

// `text` with every splice made; the splices must not overlap, and two at
// the same offset are not allowed.
std::string apply_splices(std::string_view text, std::vector<Splice> splices);

// "<line>:<column>: <what>", the form a failure located in the text takes.
std::string located(std::size_t line, std::size_t column, std::string_view what);

// The line end the text uses: its first one (LF, CR LF or a CR alone),
// "\n" when it has none.
std::string_view line_end_of(std::string_view text);

}  // namespace vs::hosts
