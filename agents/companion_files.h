#pragma once

// The instruction files of agents that do not read AGENTS.md themselves but
// can import it with a line of their own. The sync never creates one; in
// each that exists it keeps a block of ours holding the import line, unless
// the file already imports AGENTS.md by itself.

#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vs {

struct CompanionFile {
  std::string_view file;         // relative to the project, with "/"
  std::string_view import_line;  // what our block holds
  // The lines (white space trimmed) that import AGENTS.md from this file.
  std::string_view imports[2];
};

// CLAUDE.md, CLAUDE.local.md, .claude/CLAUDE.md and GEMINI.md, in the order
// they are worked and reported.
std::span<const CompanionFile> companion_files();

// The start marker, the import line and the end marker, one line each (no
// line feed after the end marker).
std::string companion_block(const CompanionFile& companion);

// True when `text` imports AGENTS.md outside the span [block_begin,
// block_end) and outside fenced code blocks: a line that, white space
// trimmed, is one of the companion's import lines. The text on either side
// of the span counts as lines of its own. Fences open with three or more
// backticks or tildes indented by at most three spaces and close with a
// line of the same character, at least as long, and nothing else; one that
// never closes runs to the end of the text. Pure.
bool imports_agents_md(std::string_view text, std::size_t block_begin, std::size_t block_end,
                       const CompanionFile& companion);

// The new text of a companion file:
// - one that imports AGENTS.md by itself needs no block: it keeps its text,
//   or loses the block of ours it holds, so AGENTS.md is not imported twice
//   (see remove_marked_block);
// - otherwise the block replaces the bytes from its start marker through its
//   end marker, or, without markers, is appended as AGENTS.md's section is:
//   after the text with its trailing white space removed and one empty line,
//   followed by a line feed (an empty file becomes the block and a line
//   feed).
// Everything outside the markers stays byte for byte. Fails, as AGENTS.md
// does, with "has malformed Settings markers" unless the text holds none or
// one of each marker, then with "markers are reversed". Pure.
Result<std::string> companion_text(std::string_view existing, const CompanionFile& companion);

// `text` without the block of ours at [begin, end). A block on lines of its
// own (only white space beside it) goes with those lines and their line
// end; when that leaves only white space after it, the blank lines before
// it go too and the text ends with the line end of its last line that holds
// anything, undoing an append; between two blank lines (or at the start of
// the text before one) it also takes the blank line after it, so no blank
// lines pile up. A block with other text on its lines loses only its own
// bytes. A text that was nothing but the block becomes empty. Pure.
std::string remove_marked_block(std::string_view text, std::size_t begin, std::size_t end);

}  // namespace vs
