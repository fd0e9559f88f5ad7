// Reading arbitrary Markdown and MDX pages: the rendering, the map from
// every rendered byte back to the source (through the MDX page's own map
// when it reads as MDX), and the located check on top of them.
// No crash; locating changes nothing in the rendering; every piece and block
// lies inside the source and comes in order; a block starts at or before the
// first text written in it; every source span (of any rendered stretch, of
// an h1 or p element's opening tag, of a blocked term) lies inside the
// source with its start at or before its end, and its lines and columns
// name places that exist.
//
// Input: the first byte picks a slice of the rendering's own lowered visible
// text as the blocked term (so terms are found often) and stretches of the
// rendering to map back; the rest is the page, passed on only when it is
// valid UTF-8, as the check does. Every page is read as Markdown, and as
// MDX too when it reads as MDX (its Markdown then stays valid UTF-8).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/unicode.h"
#include "copycheck/copy_check.h"
#include "copycheck/markdown_page.h"
#include "copycheck/mdx_page.h"
#include "copycheck/source_positions.h"
#include "copycheck/text_extraction.h"
#include "fuzz/fuzz_support.h"

namespace {

using vs::fuzz::line_count;
using vs::fuzz::require;
using vs::fuzz::slice;

// A source span of the located check: inside the source, in order, and
// with a line and column that exist.
void require_located(std::string_view source, const vs::PageLocator& locator, std::size_t lines,
                     const vs::Span& span) {
  require(span.begin <= span.end && span.end <= source.size());
  const vs::SourceRange range = locator.range_of(span);
  for (const vs::SourcePosition& at : {range.start, range.last, range.end}) {
    require(at.line >= 1 && at.line <= lines && at.column >= 1 && at.column <= source.size() + 1);
  }
}

// Whether rendered byte `out` stands inside a tag the renderer made, as far
// as the rendering since `from` shows.
bool inside_tag(std::string_view html, std::size_t from, std::size_t out) {
  const std::string_view before = html.substr(from, out - from);
  const std::size_t open = before.rfind('<');
  const std::size_t close = before.rfind('>');
  return open != std::string_view::npos && (close == std::string_view::npos || close < open);
}

void check_rendering(std::string_view source, const vs::MarkdownRendering& rendering) {
  const std::string& html = rendering.html;
  const std::vector<vs::RenderedPiece>& pieces = rendering.pieces;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const vs::RenderedPiece& piece = pieces[i];
    const std::size_t end = i + 1 < pieces.size() ? pieces[i + 1].out : html.size();
    require(piece.out <= end && end <= html.size());
    if (piece.copied) {
      require(piece.in_begin + (end - piece.out) <= source.size());
      require(source.compare(piece.in_begin, end - piece.out, html, piece.out, end - piece.out) == 0);
    } else {
      require(piece.in_begin <= piece.in_end && piece.in_end <= source.size());
    }
  }
  require(pieces.empty() || pieces.front().out == 0);
  for (std::size_t b = 0; b < rendering.blocks.size(); ++b) {
    const vs::RenderedBlock& block = rendering.blocks[b];
    require(block.out < html.size() && html[block.out] == '<' && block.source <= source.size());
    require(b == 0 || rendering.blocks[b - 1].out < block.out);
    // The first text written after the block's tag, outside the tags the
    // renderer made (an attribute's value may come from anywhere).
    const auto after = std::upper_bound(
        pieces.begin(), pieces.end(), block.out,
        [](std::size_t at, const vs::RenderedPiece& p) { return at < p.out; });
    for (auto piece = after; piece != pieces.end(); ++piece) {
      if (!piece->copied || inside_tag(html, block.out, piece->out)) continue;
      require(block.source <= piece->in_begin);
      break;
    }
  }
}

// Checks the reading of `markdown`: the page `source` itself, or with `mdx`
// the Markdown that the MDX page `source` shows.
void check(const std::string& markdown, std::string_view source, const vs::MdxMarkdown* mdx,
           unsigned pick) {
  const bool is_mdx = mdx != nullptr;
  const vs::MarkdownRendering plain = vs::render_markdown(markdown, false, is_mdx);
  const vs::MarkdownRendering rendering = vs::render_markdown(markdown, true, is_mdx);
  require(plain.html == rendering.html);
  require(plain.pieces.empty() && plain.blocks.empty());
  check_rendering(markdown, rendering);
  const std::string& html = rendering.html;
  // The page span of rendering[span).
  const auto in_page = [&](vs::Span span, bool block) {
    const vs::Span in = vs::source_span(rendering, markdown, span);
    require(in.begin <= in.end && in.end <= markdown.size());
    return mdx ? mdx->to_source(in, block) : in;
  };

  vs::PageLocator source_locator(source, std::string(), vs::CleaningRecord{});
  const std::size_t lines = line_count(source);

  // Stretches of the rendering, empty ones included.
  for (unsigned i = 0; i < 8 && !html.empty(); ++i) {
    const std::size_t a = (pick * 2654435761u + i * 40503u) % (html.size() + 1);
    const std::size_t b = (pick * 40503u + i * 2654435761u) % (html.size() + 1);
    require_located(source, source_locator, lines,
                    in_page(vs::Span{std::min(a, b), std::max(a, b)}, false));
  }

  // Every h1 and p element by its opening tag, as the check finds them in
  // the cleaned rendering.
  vs::CleaningRecord record;
  const std::string cleaned = vs::clean_document(html, &record);
  vs::PageLocator locator(html, cleaned, record);
  for (const std::string_view name : {"h1", "p"}) {
    for (auto match = vs::find_element(cleaned, name, 0); match;
         match = vs::find_element(cleaned, name, match->end)) {
      const vs::Span tag = locator.tag_span(vs::Span{match->begin, match->content_begin});
      require_located(source, source_locator, lines, in_page(tag, true));
    }
  }

  // A term from the rendering's own text, searched in its whole visible
  // text, mapped to the rendering and from there to the source.
  std::vector<vs::VisibleMark> marks;
  const std::string visible = vs::visible_text(cleaned, marks, 16);
  const std::string text = vs::unicode::to_lower(visible);
  const std::string term = slice(text, pick);
  const auto at = vs::find_blocked_term(text, term);
  if (!at) return;
  vs::VisibleMark mark;
  for (vs::VisibleMark m : marks) {
    m.out = vs::unicode::to_lower(std::string_view(visible).substr(0, m.out)).size();
    if (m.out <= *at && !term.empty()) mark = m;
  }
  const std::vector<vs::TermSite> sites{
      vs::TermSite{0, term.size(), vs::Span{0, cleaned.size()}, *at, mark}};
  for (const vs::Span& span : locator.term_spans(sites)) {
    require(span.begin <= span.end && span.end <= html.size());
    require_located(source, source_locator, lines, in_page(span, false));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!vs::unicode::is_valid_utf8(source)) return 0;
  check(source, source, nullptr, data[0]);
  const auto mdx = vs::read_mdx(source);
  if (mdx.ok()) {
    require(vs::unicode::is_valid_utf8(mdx->text));
    check(mdx->text, source, &mdx.value(), data[0]);
  }
  return 0;
}
