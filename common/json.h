#pragma once

// JsonValue and the two JSON text forms of the system.
//
// JsonValue is nlohmann::json with its default std::map objects, so members
// are always ordered by the bytes of their keys and a repeated key keeps the
// last value. Numbers read without fraction or exponent are unsigned 64-bit
// integers when not negative and signed 64-bit integers when negative;
// integers beyond those ranges and every other number are doubles.
//
// The reader is our own (see json.cc): it enforces the depth limit without
// recursion beyond that limit, rejects non-finite numbers, unpaired surrogate
// escapes, invalid UTF-8 and a byte-order mark, and names the fault with a
// fixed description and its position. Nothing here throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace vs {

using JsonValue = nlohmann::json;

// What a tool returns: its result value, or the failure message for the agent.
using ToolOutcome = Result<JsonValue>;

// Arrays and objects nested this deep or deeper are a fault (127 levels pass).
inline constexpr int kJsonDepthLimit = 128;

// Parses exactly one JSON text (RFC 8259): the value may be surrounded only by
// space, tab, line feed and carriage return. On failure the message is one of
// "unexpected end of input", "unexpected character", "trailing characters",
// "nesting too deep", "invalid escape", "unpaired surrogate escape",
// "control character in string", "invalid number", "number out of range",
// "invalid UTF-8", "byte order mark", followed by " at line L column C"
// (both counted from 1, the column in bytes) of the offending byte.
Result<JsonValue> parse_json(std::string_view text);

// Compact form: no white space at all. Non-ASCII text is written as UTF-8,
// control characters as \b \t \n \f \r or \u00xx, integers in decimal and
// doubles in the shortest form that reads back, always with a fraction or an
// exponent (12.0 stays 12.0).
std::string to_compact_json(const JsonValue& value);

// Appends `text` as a JSON string, as both forms write strings.
void append_json_string(std::string& out, std::string_view text);

// Pretty form: two-space indentation, ": " between key and value, "{}" and
// "[]" for empty containers. No trailing line feed.
std::string to_pretty_json(const JsonValue& value);

// The member `key` of `object`, or nullptr when `object` is not an object or
// has no such member.
const JsonValue* find_member(const JsonValue& object, std::string_view key);

// The text of member `key` when it exists and is a string, else nullptr.
const std::string* string_member(const JsonValue& object, std::string_view key);

// The integer held by a number that was written as digits only (no sign,
// fraction or exponent) and fits in 64 bits unsigned; nullopt for anything else.
std::optional<std::uint64_t> digits_only_integer(const JsonValue& value);

}  // namespace vs
