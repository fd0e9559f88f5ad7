#pragma once

// The rules every instruction file that carries our markers follows:
// AGENTS.md and the files that import it. Each failure text begins with a
// `subject`: "AGENTS.md " for AGENTS.md, whose messages name it, and "" for
// the files whose callers put the file's name in front of the message.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace vs {

inline constexpr std::size_t kInstructionFileLimit = 1048576;

// Where one block of ours lies: the first byte of the start marker and the
// byte after the end marker.
struct MarkedSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Non-overlapping occurrences of `marker`, matched as exact bytes.
std::size_t count_occurrences(std::string_view text, std::string_view marker);

// The block of ours in `text`, nullopt when it has no marker at all. Fails
// with subject + "has malformed Settings markers" unless the text holds none
// or one of each marker, then with subject + "markers are reversed". Pure.
Result<std::optional<MarkedSpan>> find_marked_block(std::string_view text,
                                                    std::string_view subject);

// `block` after `existing` with its trailing white space removed and one
// empty line between them; `block` and a line feed when `existing` is empty.
std::string append_block(std::string_view existing, std::string_view block);

// The bytes of an instruction file, or nullopt when nothing is there. A
// final link is refused, dangling or not (the OS error text), so a linked
// file is never copied into the project and a link is never replaced by a
// file; a folder fails with the OS error text. At most one byte over the
// limit is read, so the size check comes first: subject + "exceeds 1 MiB",
// then "stream did not contain valid UTF-8". Reads nothing else, writes
// nothing.
Result<std::optional<std::string>> read_instruction_file(const platform::NativePath& path,
                                                         std::string_view subject);

}  // namespace vs
