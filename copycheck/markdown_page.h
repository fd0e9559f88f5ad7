#pragma once

// Markdown pages for the copy check. md4c parses the page as CommonMark with
// the GitHub extensions (tables, strikethrough, extended autolinks, task
// lists) and its own HTML renderer writes the page a build would publish,
// raw HTML passed through; the check then reads that rendering exactly as it
// reads any HTML page, so a source and its built page get the same verdict.
//
// What md4c gives: the parse, the rendering, and for every piece of text it
// writes a pointer into the source, so the origin of a rendered byte is a
// subtraction. What this reader adds: the front matter (a YAML "---" or TOML
// "+++" block at the very start, which is not page text), a map from every
// rendered byte back to the source, and the first source character of each
// rendered h1 and p element (after the block-quote and list markers that
// stand before it on its line), where a violation of that element is shown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "copycheck/pattern_scanners.h"

namespace vs {

// Where a rendered byte came from: from `out` on (up to the next piece) the
// rendering holds either bytes copied from the source from `in_begin` on, or
// bytes made for the source span [in_begin, in_end) (a tag, a decoded
// character reference, an escaped character).
// Offsets are 32-bit, as the parser's own are: a map holds a piece for
// every few bytes of a page, and its size is what locating a page costs.
struct RenderedPiece {
  std::uint32_t out = 0;
  std::uint32_t in_begin = 0;
  std::uint32_t in_end = 0;
  bool copied = false;
};

// An h1 or p element that the renderer opened: its "<" at `out` in the
// rendering, and the source offset of the block's first character.
struct RenderedBlock {
  std::size_t out = 0;
  std::size_t source = 0;
};

struct MarkdownRendering {
  std::string html;
  std::vector<RenderedPiece> pieces;  // in order of `out`; empty unless located
  std::vector<RenderedBlock> blocks;  // in order of `out`; empty unless located
  bool too_large = false;  // the rendering passed its limit and was stopped there
};

// The length of the front matter at the start of `source` (after a UTF-8
// byte order mark, which it then includes): a line "---" or "+++" (trailing
// spaces and tabs allowed) through the next line that is the same marker, or
// for "---" also "..."; 0 when there is none or it is never closed.
std::size_t front_matter_length(std::string_view source);

// The largest page the parser reads, and the largest rendering kept: its
// offsets are 32-bit.
inline constexpr std::size_t kMaxMarkdownBytes = UINT32_MAX;

// The HTML that `source` (valid UTF-8, at most kMaxMarkdownBytes) renders
// to, without its front matter;
// with `locate`, also the pieces and blocks that lead back to the source.
// With `mdx`, the Markdown of an MDX page (read_mdx): indentation never
// makes code there.
// The parser may read the byte just past the page (after a task box that
// ends it, looking on for blanks): a std::string's terminating NUL makes
// that read defined and ends it, hence the type.
//
// A rendering can outgrow its page without bound (a table row is padded
// with an empty cell for every column of its header, so a short page of
// wide tables renders to gigabytes), so the parse is stopped as soon as the
// rendering would pass `limit` bytes (at most kMaxMarkdownBytes), with
// `too_large` set and the rendering cut there.
MarkdownRendering render_markdown(const std::string& source, bool locate, bool mdx = false,
                                  std::size_t limit = kMaxMarkdownBytes);

// The source span that produced rendering[span): from the start of what
// produced its first byte to the end of what produced its last. For the "<"
// of a rendered h1 or p element, the block's first character through the end
// of its line.
Span source_span(const MarkdownRendering& rendering, std::string_view source, Span span);

// Whether a file name ends in ".md" or ".markdown" in any ASCII case.
bool has_markdown_extension(std::string_view name);

}  // namespace vs
