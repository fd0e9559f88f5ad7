#pragma once

// Where a page's violations stand in the page's own bytes. The copy check
// works on derived texts (the cleaned page, its visible text, that text
// lower-cased); the locator keeps, for each of them, where every derived byte
// came from (the cleaning's own record of its removals, and the visible text
// derived again with its origins), so an element or a term occurrence found
// there can be mapped back to the bytes a person sees in the file. Only
// reports that show positions pay for this: the copy check's default path
// never builds a locator.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copycheck/pattern_scanners.h"
#include "copycheck/text_extraction.h"

namespace vs {

// A place in a page for people: 1-based line (a line ends at LF, CR LF or a
// lone CR) and 1-based column counted in code points from the line's start.
struct SourcePosition {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  bool operator==(const SourcePosition&) const = default;
};

// A stretch of a page: its first character, its last character, and the
// place just after it (the exclusive end that ranges in SARIF logs use).
struct SourceRange {
  SourcePosition start;
  SourcePosition last;
  SourcePosition end;
  bool operator==(const SourceRange&) const = default;
};

// Maps byte offsets of a text derived from another back to that text. The
// derived text is a sequence of pieces that cover it: copied runs (each byte
// comes from the byte at the same distance in the source) and made pieces
// (every byte comes from one source span: the space that stands for a removed
// element or a tag, a decoded character reference, a character whose
// lower-case form has another length).
class OffsetMap {
 public:
  // The derived text continues at `out` with bytes copied from `in` on.
  void copied(std::size_t out, std::size_t in);
  // The derived bytes from `out` on (until the next piece) come from [in_begin, in_end).
  void made(std::size_t out, std::size_t in_begin, std::size_t in_end);
  // Forgets every piece, keeping the storage for the next text.
  void clear();
  // The source span that produced the derived byte at `out`.
  Span source_of(std::size_t out) const;

 private:
  struct Piece {
    std::size_t out = 0;
    std::size_t in_begin = 0;
    std::size_t in_end = 0;  // for a copied run: 0
    bool is_copied = true;
  };
  std::vector<Piece> pieces_;
};

// Where the check found a blocked term: term `term`, whose lower-cased form
// is `length` bytes long, at byte `at` of the lowered visible text of the
// cleaned page's bytes [stretch.begin, stretch.end). `from` (at most `at`)
// says where that text may be taken up: the lowered visible text of the
// bytes from stretch.begin + from.in is that of the stretch from byte
// from.out on, so the bytes before need not be derived again.
struct TermSite {
  std::size_t term = 0;
  std::size_t length = 0;
  Span stretch;
  std::size_t at = 0;
  VisibleMark from;
};

// Positions of violations in one page (valid UTF-8, as the check read it).
class PageLocator {
 public:
  explicit PageLocator(std::string_view page);

  // The same for a page that has been cleaned already, with the record of
  // that cleaning.
  PageLocator(std::string_view page, std::string cleaned, const CleaningRecord& record);

  // Moves on to another page, as the constructor above does, keeping the
  // storage of the maps: a check that locates in page after page reuses one
  // locator instead of fetching and returning that memory for every page.
  void reset(std::string_view page, std::string cleaned, const CleaningRecord& record);

  // The `ordinal`-th (from 1) `h1` or `p` element of the cleaned page, as a
  // page span from its "<" to just after its opening tag's ">"; nullopt when
  // the page has fewer.
  std::optional<Span> element(Element element, std::uint64_t ordinal) const;

  // The page span of an opening tag found in the cleaned page (its "<"
  // through its ">").
  Span tag_span(Span cleaned_tag) const;

  // The page span of each term site (see page_span). The visible text of a
  // stretch is derived once for all its sites that share a place to take it
  // up from (TermSite::from), from there and only as far as the furthest of
  // them needs, so the cost follows where the terms stand rather than the
  // number of terms times the page's size.
  std::vector<Span> term_spans(const std::vector<TermSite>& sites);

  // The page's visible text lower-cased, as the blocked-term search sees it
  // (built on first use).
  const std::string& lowered_text();

  // The page span that produced [begin, end) of lowered_text(): from the
  // start of what produced its first byte to the end of what produced its
  // last. An empty range gives an empty span where it stands.
  Span page_span(std::size_t begin, std::size_t end);

  // Lines and columns of a span: its start, the start of its last character
  // and its end. An empty span has all three at its start.
  SourceRange range_of(Span span) const;

  // range_of for each span, in one pass over the page up to the furthest
  // of them: a page's violations are positioned together this way.
  std::vector<SourceRange> ranges_of(const std::vector<Span>& spans) const;

 private:
  // A stretch's lowered visible text (or the start of it) mapped back to the
  // stretch, which begins at `base` in the cleaned page.
  struct TextMaps {
    std::size_t base = 0;
    std::size_t lowered_size = 0;
    std::string text;    // the visible text (or its start)
    OffsetMap visible;   // visible text -> cleaned page from `base`
    OffsetMap lowering;  // lowered text -> visible text
  };
  // Derives the lowered visible text of cleaned_[stretch] into `maps`, at
  // least `needed` bytes of it where it is that long; with `lowered`, also
  // the lowered text itself.
  void derive(Span stretch, std::size_t needed, TextMaps& maps, std::string* lowered) const;

  void start(const CleaningRecord& record);
  std::size_t cleaned_to_page(std::size_t offset, bool end) const;
  std::size_t to_page(const TextMaps& maps, std::size_t offset, bool end) const;
  Span span_in(const TextMaps& maps, std::size_t begin, std::size_t end) const;

  std::string_view page_;
  std::string cleaned_;
  std::vector<OffsetMap> cleaning_;  // one per pass; cleaned_ maps back through them in reverse
  std::optional<std::string> lowered_;
  TextMaps whole_;    // of the whole cleaned page, for lowered_text()
  TextMaps scratch_;  // of the stretch term_spans works on
};

}  // namespace vs
