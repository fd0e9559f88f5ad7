#pragma once

// MDX pages for the copy check. An MDX page is Markdown with JavaScript and
// JSX in it; the page a build publishes shows the Markdown and the children
// of every component, and the lower-case JSX elements as the HTML elements
// they name. This reader turns the source into the Markdown of that page,
// which the Markdown reader then renders (md4c, without indented code):
//
//   - front matter is kept for the Markdown reader, which leaves it out;
//   - an `import` or `export` statement that starts a line at the top level
//     after a blank line (or as the page's first line) is left out, through
//     the end of the statement (the first line end at bracket depth 0 that
//     is followed by a blank line or the end);
//   - a `{...}` expression is left out; its end is found by a small
//     JavaScript lexer that knows strings, template literals with `${}`,
//     comments and nested braces (not regular expression literals);
//   - a component tag (capitalised, or a member or namespaced name) and a
//     fragment tag `<>` `</>` are left out, their children stay;
//   - a lower-case tag stays as HTML: an expression as an attribute value
//     becomes "", a spread attribute is left out, its line ends become
//     spaces, and a self-closing element that HTML cannot close that way is
//     closed with its end tag;
//   - a line that holds only tags and expressions is a block of its own,
//     not part of a paragraph (as JSX that stands on its own lines is), with
//     its lower-case tags passed through as an HTML block;
//   - "<" followed by a space, a digit or other punctuation is text; code
//     spans and fenced code (found by md4c) are text, as is what a backslash
//     escapes.
// Everything dropped or changed keeps a map back to the source, so a
// position in the Markdown is a position in the MDX page.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "copycheck/pattern_scanners.h"
#include "copycheck/source_positions.h"

namespace vs {

struct MdxMarkdown {
  std::string text;  // the Markdown the page shows, for render_markdown(.., mdx)
  OffsetMap map;     // text offset -> source span

  // The source span of text[span). With `block`, the span starts at an h1
  // or p block's first character: it then starts at the first of the JSX
  // and expressions that stand directly before it on its line.
  Span to_source(Span span, bool block) const;

  std::string_view source;
  std::vector<Span> dropped;  // source spans left out, in order
};

// The Markdown of an MDX page (valid UTF-8). Fails with "<line>:<column>:
// MDX ..." at the first place that cannot be read: an expression, string,
// template literal or comment that is not closed, a statement whose
// brackets do not close, a tag that is not valid JSX (an HTML comment
// included), a closing tag that does not match, an element never closed.
// With `failed_at`, a failure also sets it to that place.
Result<MdxMarkdown> read_mdx(std::string_view source, SourcePosition* failed_at = nullptr);

// Whether a file name ends in ".mdx" in any ASCII case.
bool has_mdx_extension(std::string_view name);

}  // namespace vs
