#include "copycheck/source_positions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "common/unicode.h"
#include "copycheck/byte_lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vs {

void OffsetMap::clear() { pieces_.clear(); }

void OffsetMap::copied(std::size_t out, std::size_t in) {
  pieces_.push_back(Piece{out, in, 0, true});
}

void OffsetMap::made(std::size_t out, std::size_t in_begin, std::size_t in_end) {
  pieces_.push_back(Piece{out, in_begin, in_end, false});
}

Span OffsetMap::source_of(std::size_t out) const {
  const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), out,
                                      [](std::size_t at, const Piece& p) { return at < p.out; });
  if (after == pieces_.begin()) return Span{out, out + 1};
  const Piece& piece = *(after - 1);
  if (!piece.is_copied) return Span{piece.in_begin, piece.in_end};
  const std::size_t in = piece.in_begin + (out - piece.out);
  return Span{in, in + 1};
}

namespace {

// Where a text derivation puts the derived text and its map back.
struct Derived {
  std::string& text;
  OffsetMap& map;
};

// The map of one cleaning pass's result back to its input.
void fill_cleaning_map(const std::vector<Removal>& removals, OffsetMap& map) {
  map.clear();
  map.copied(0, 0);
  for (const Removal& removal : removals) {
    map.made(removal.out, removal.begin, removal.end);
    map.copied(removal.out + 1, removal.end);
  }
}

bool is_ascii_white_space(unsigned char byte) {
  return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
}

// visible_text, one character at a time, with the origin of every byte: tags
// become a space, references are decoded, White_Space runs give one space
// (standing for the run's first character or tag), none at either end.
//
// With a `limit`, it stops once the text holds at least that many bytes (or
// the fragment ends): the start of the text and its map are the same as
// those of the whole.
class MappedVisibleText {
 public:
  // Writes into `out`, whose text and map are emptied first (their storage
  // is kept).
  MappedVisibleText(std::string_view fragment, std::size_t limit, Derived out)
      : fragment_(fragment), limit_(limit), out_(out) {
    out_.text.clear();
    out_.map.clear();
  }

  // Whether the whole text was derived rather than its start.
  bool build() && {
    std::size_t pos = 0;
    for (std::optional<Span> tag = find_tag(fragment_, 0); tag && !full();
         tag = find_tag(fragment_, tag->end)) {
      add_text(pos, tag->begin);
      add_space(tag->begin, tag->end);
      pos = tag->end;
    }
    add_text(pos, fragment_.size());
    const bool whole = !full() || pos == fragment_.size();
    if (whole && after_space_ && !out_.text.empty()) out_.text.pop_back();
    return whole;
  }

 private:
  bool full() const { return out_.text.size() >= limit_; }

  void add_text(std::size_t pos, std::size_t end) {
    while (pos < end && !full()) {
      const std::size_t kept = kept_run(pos, end);
      if (kept > pos) {
        const bool ends_in_space = fragment_[kept - 1] == ' ';
        add_copied(pos, kept - pos);
        after_space_ = ends_in_space;
        pos = kept;
        continue;
      }
      const auto byte = static_cast<unsigned char>(fragment_[pos]);
      if (byte == '&') {
        pos = add_reference(pos);
        continue;
      }
      // White_Space that is not kept as it is.
      std::size_t next = pos;
      unicode::decode_next(fragment_, next);
      add_space(pos, next);
      pos = next;
    }
  }

  // The end of the run from `pos` that the visible text keeps byte for byte:
  // characters other than "&" and White_Space, and single spaces after them.
  std::size_t kept_run(std::size_t pos, std::size_t end) const {
    bool after_space = after_space_;
    // Eight ASCII bytes at a time while none of them stops the run.
    if constexpr (lanes::kLittleEndian) {
      while (pos + 8 <= end) {
        const std::uint64_t word = lanes::load(fragment_.data() + pos);
        const std::uint64_t spaces = lanes::equal(word, ' ');
        const std::uint64_t stops = lanes::non_ascii(word) | lanes::equal(word, '&') |
                                    lanes::in_range(word & lanes::kLow7, 0x09, 0x0D) |
                                    (spaces & (spaces << 8)) | (after_space ? spaces & 0x80 : 0);
        if (stops != 0) break;
        after_space = fragment_[pos + 7] == ' ';
        pos += 8;
      }
    }
    while (pos < end) {
      const auto byte = static_cast<unsigned char>(fragment_[pos]);
      if (byte == '&') break;
      if (byte < 0x80) {
        if (is_ascii_white_space(byte) && (byte != ' ' || after_space)) break;
        after_space = byte == ' ';
        ++pos;
        continue;
      }
      // Outside ASCII, only characters led by C2, E1, E2 or E3 can be
      // White_Space (U+0085, U+00A0, U+1680, U+2000..U+205F, U+3000).
      if (byte != 0xC2 && (byte < 0xE1 || byte > 0xE3)) {
        after_space = false;
        pos += byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        continue;
      }
      std::size_t next = pos;
      if (unicode::is_white_space(unicode::decode_next(fragment_, next))) break;
      after_space = false;
      pos = next;
    }
    return pos;
  }

  std::size_t add_reference(std::size_t pos) {
    const CharacterReference ref = match_character_reference(fragment_, pos);
    const std::size_t end = pos + (ref.length == 0 ? 1 : ref.length);
    if (!ref.decoded) {
      add_copied(pos, end - pos);
    } else if (unicode::is_white_space(*ref.decoded)) {
      add_space(pos, end);
    } else {
      out_.map.made(out_.text.size(), pos, end);
      unicode::append_utf8(out_.text, *ref.decoded);
      next_copied_ = kNone;
      after_space_ = false;
    }
    return end;
  }

  void add_space(std::size_t begin, std::size_t end) {
    if (after_space_) return;
    out_.map.made(out_.text.size(), begin, end);
    out_.text += ' ';
    next_copied_ = kNone;
    after_space_ = true;
  }

  void add_copied(std::size_t pos, std::size_t length) {
    if (pos != next_copied_) out_.map.copied(out_.text.size(), pos);
    out_.text.append(fragment_.substr(pos, length));
    next_copied_ = pos + length;
    after_space_ = false;
  }

  static constexpr std::size_t kNone = std::string_view::npos;
  std::string_view fragment_;
  std::size_t limit_;
  Derived out_;
  std::size_t next_copied_ = kNone;
  bool after_space_ = true;
};

// The map of unicode::to_lower(text) back to `text`. Each character's
// lower-case form has a length of its own whatever surrounds it (the one rule
// that looks at neighbours, the final sigma, picks between two forms of equal
// length), so the lengths can be taken one character at a time.
std::size_t fill_lowering_map(std::string_view text, OffsetMap& map) {
  map.clear();
  map.copied(0, 0);
  std::size_t out = 0;
  bool in_copied_run = true;
  // Lower-case lengths of recent characters, by the character's low byte.
  struct Known {
    char32_t c = 0;  // U+0000 is ASCII and never looked up
    std::size_t length = 0;
  };
  std::array<Known, 256> lengths{};
  for (std::size_t pos = 0; pos < text.size();) {
    if constexpr (lanes::kLittleEndian) {
      if (pos + 8 <= text.size() && lanes::non_ascii(lanes::load(text.data() + pos)) == 0) {
        if (!in_copied_run) map.copied(out, pos);
        in_copied_run = true;
        pos += 8;
        out += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      if (!in_copied_run) map.copied(out, pos);
      in_copied_run = true;
      ++pos;
      ++out;
      continue;
    }
    std::size_t next = pos;
    const char32_t c = unicode::decode_next(text, next);
    Known& known = lengths[c & 0xFF];
    if (known.c != c) known = Known{c, unicode::to_lower(text.substr(pos, next - pos)).size()};
    const std::size_t lowered = known.length;
    if (lowered == next - pos) {
      if (!in_copied_run) map.copied(out, pos);
      in_copied_run = true;
    } else {
      map.made(out, pos, next);
      in_copied_run = false;
    }
    out += lowered;
    pos = next;
  }
  return out;
}

// Code points in page[begin, end): the bytes that do not continue a character.
std::uint64_t count_characters(std::string_view page, std::size_t begin, std::size_t end) {
  std::uint64_t count = 0;
  std::size_t i = begin;
  if constexpr (lanes::kLittleEndian) {
    // A continuation byte is 10xxxxxx: its top bit set and the next one clear.
    for (; i + 8 <= end; i += 8) {
      const std::uint64_t word = lanes::load(page.data() + i);
      const std::uint64_t continuing = word & ~(word << 1) & lanes::kHigh;
      count += 8 - (((continuing >> 7) * lanes::kOnes) >> 56);
    }
  }
  for (; i < end; ++i) {
    count += (static_cast<unsigned char>(page[i]) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

// True when the byte at `pos` ends a line: an LF, or a CR without an LF after it.
bool ends_line(std::string_view page, std::size_t pos) {
  if (page[pos] == '\n') return true;
  return page[pos] == '\r' && (pos + 1 >= page.size() || page[pos + 1] != '\n');
}


// Line ends in page[begin, end) (see ends_line), sixteen bytes at a time
// where the processor has SSE2: a line end there is a lane holding LF, or
// CR where the next byte is not LF; each lane counts its own for up to 255
// rounds before the lanes are added. `has_cr` says whether the page holds
// a CR at all; without one only LF is looked for.
std::uint64_t count_line_ends(std::string_view page, std::size_t begin, std::size_t end,
                              bool has_cr) {
  std::uint64_t count = 0;
  std::size_t i = begin;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  // With CR, the byte after the sixteen is read too.
  const std::size_t stop = has_cr ? std::min(end, page.size() - 1) : end;
  const auto at = [&page](std::size_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(page.data() + offset));
  };
  while (i + 16 <= stop) {
    __m128i lanes = _mm_setzero_si128();
    for (int rounds = 0; rounds < 255 && i + 16 <= stop; ++rounds, i += 16) {
      __m128i ends = _mm_cmpeq_epi8(at(i), lf);
      if (has_cr) {
        ends = _mm_or_si128(ends, _mm_andnot_si128(_mm_cmpeq_epi8(at(i + 1), lf),
                                                   _mm_cmpeq_epi8(at(i), cr)));
      }
      lanes = _mm_sub_epi8(lanes, ends);  // a passing lane is all ones: minus one
    }
    // Sums of each half's eight lanes, in the low bits of each half.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < end; ++i) count += ends_line(page, i) ? 1 : 0;
  return count;
}

// Lines and columns of offsets taken in increasing order, reading the page
// once up to the last of them: the cost of positioning all of a page's
// violations is that of one pass over the page, however many there are.
class PositionWalk {
 public:
  explicit PositionWalk(std::string_view page)
      : page_(page), has_cr_(page.find('\r') != std::string_view::npos) {}

  // The position of `offset` (at least every offset given before; past
  // the page's end counts as its end).
  SourcePosition to(std::size_t offset) {
    offset = std::min(offset, page_.size());
    const std::uint64_t ends = line_ends(at_, offset);
    if (ends > 0) {
      line_ends_ += ends;
      line_start_ = last_line_start(at_, offset);
      column_ = count_characters(page_, line_start_, offset);
    } else {
      column_ += count_characters(page_, at_, offset);
    }
    at_ = offset;
    return SourcePosition{line_ends_ + 1, column_ + 1};
  }

 private:
  std::uint64_t line_ends(std::size_t begin, std::size_t end) const {
    return count_line_ends(page_, begin, end, has_cr_);
  }

  // Just after the last line end in page[begin, end), which holds one.
  std::size_t last_line_start(std::size_t begin, std::size_t end) const {
    std::size_t at = end;
    while (at > begin && !ends_line(page_, at - 1)) --at;
    return at;
  }

  std::string_view page_;
  bool has_cr_;
  std::size_t at_ = 0;             // the offset reached
  std::uint64_t line_ends_ = 0;    // line ends before it
  std::size_t line_start_ = 0;     // where its line starts
  std::uint64_t column_ = 0;       // code points from the line's start to it
};

}  // namespace

PageLocator::PageLocator(std::string_view page) : page_(page) {
  CleaningRecord record;
  cleaned_ = clean_document(page, &record);
  start(record);
}

PageLocator::PageLocator(std::string_view page, std::string cleaned, const CleaningRecord& record)
    : page_(page), cleaned_(std::move(cleaned)) {
  start(record);
}

void PageLocator::reset(std::string_view page, std::string cleaned, const CleaningRecord& record) {
  page_ = page;
  cleaned_ = std::move(cleaned);
  lowered_.reset();
  start(record);
}

void PageLocator::start(const CleaningRecord& record) {
  cleaning_.resize(record.size());
  for (std::size_t i = 0; i < record.size(); ++i) fill_cleaning_map(record[i], cleaning_[i]);
}

std::optional<Span> PageLocator::element(Element element, std::uint64_t ordinal) const {
  const std::string_view name = element == Element::kH1 ? "h1" : "p";
  std::optional<ElementMatch> match = find_element(cleaned_, name, 0);
  for (std::uint64_t n = 1; match && n < ordinal; ++n) {
    match = find_element(cleaned_, name, match->end);
  }
  if (!match || ordinal == 0) return std::nullopt;
  return tag_span(Span{match->begin, match->content_begin});
}

Span PageLocator::tag_span(Span cleaned_tag) const {
  return Span{cleaned_to_page(cleaned_tag.begin, false), cleaned_to_page(cleaned_tag.end - 1, true)};
}

// The derivation is cut where the visible text holds a little more than
// `needed` bytes, and extended while its lowered form is shorter than that
// (lower-casing can shorten a character).
void PageLocator::derive(Span stretch, std::size_t needed, TextMaps& maps,
                         std::string* lowered) const {
  const std::string_view text =
      std::string_view(cleaned_).substr(stretch.begin, stretch.end - stretch.begin);
  constexpr std::size_t kWhole = std::string_view::npos;
  maps.base = stretch.begin;
  std::size_t limit = needed >= text.size() ? kWhole : needed + needed / 8 + 64;
  for (;; limit = limit > text.size() ? kWhole : limit * 2) {
    const bool complete = MappedVisibleText(text, limit, Derived{maps.text, maps.visible}).build();
    maps.lowered_size = fill_lowering_map(maps.text, maps.lowering);
    if (!complete && maps.lowered_size < needed) continue;
    if (lowered) *lowered = unicode::to_lower(maps.text);
    return;
  }
}

const std::string& PageLocator::lowered_text() {
  if (!lowered_) {
    lowered_.emplace();
    derive(Span{0, cleaned_.size()}, cleaned_.size(), whole_, &*lowered_);
  }
  return *lowered_;
}

// The page offset of the start (or, with `end`, the end) of what produced the
// cleaned page's byte at `offset`.
std::size_t PageLocator::cleaned_to_page(std::size_t offset, bool end) const {
  for (auto pass = cleaning_.rbegin(); pass != cleaning_.rend(); ++pass) {
    const Span span = pass->source_of(offset);
    offset = end ? span.end - 1 : span.begin;
  }
  return end ? offset + 1 : offset;
}

// The page offset of the start (or, with `end`, the end) of what produced the
// lowered text's byte at `offset`.
std::size_t PageLocator::to_page(const TextMaps& maps, std::size_t offset, bool end) const {
  const auto step = [end](const OffsetMap& map, std::size_t at) {
    const Span span = map.source_of(at);
    return end ? span.end - 1 : span.begin;
  };
  return cleaned_to_page(maps.base + step(maps.visible, step(maps.lowering, offset)), end);
}

Span PageLocator::span_in(const TextMaps& maps, std::size_t begin, std::size_t end) const {
  const std::size_t size = maps.lowered_size;
  if (begin < end) return Span{to_page(maps, begin, false), to_page(maps, end - 1, true)};
  if (begin < size) {
    const std::size_t at = to_page(maps, begin, false);
    return Span{at, at};
  }
  // An empty text: where its stretch starts.
  if (size == 0) {
    const std::size_t at = maps.base < cleaned_.size() ? cleaned_to_page(maps.base, false)
                           : maps.base == 0          ? 0
                                                     : cleaned_to_page(maps.base - 1, true);
    return Span{at, at};
  }
  const std::size_t at = to_page(maps, size - 1, true);
  return Span{at, at};
}

Span PageLocator::page_span(std::size_t begin, std::size_t end) {
  lowered_text();
  return span_in(whole_, begin, end);
}

std::vector<Span> PageLocator::term_spans(const std::vector<TermSite>& sites) {
  std::vector<Span> spans(sites.size());
  std::vector<bool> done(sites.size(), false);
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (done[i]) continue;
    const Span stretch = sites[i].stretch;
    const VisibleMark from = sites[i].from;
    const auto together = [&](const TermSite& site) {
      return site.stretch.begin == stretch.begin && site.from.in == from.in;
    };
    std::size_t needed = 0;
    for (std::size_t j = i; j < sites.size(); ++j) {
      if (!together(sites[j])) continue;
      needed = std::max(needed, sites[j].at + std::max<std::size_t>(sites[j].length, 1));
    }
    // Taken up at `from`: the derived text is the stretch's from from.out on.
    derive(Span{stretch.begin + from.in, stretch.end}, needed - from.out, scratch_, nullptr);
    for (std::size_t j = i; j < sites.size(); ++j) {
      if (done[j] || !together(sites[j])) continue;
      const std::size_t at = sites[j].at - from.out;
      spans[j] = span_in(scratch_, at, at + sites[j].length);
      done[j] = true;
    }
  }
  return spans;
}

std::vector<SourceRange> PageLocator::ranges_of(const std::vector<Span>& spans) const {
  // Every offset asked for and the position it fills, taken in page order.
  struct Wanted {
    std::size_t offset = 0;
    SourcePosition* position = nullptr;
  };
  std::vector<SourceRange> ranges(spans.size());
  std::vector<Wanted> wanted;
  wanted.reserve(3 * spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const Span span = spans[i];
    wanted.push_back(Wanted{span.begin, &ranges[i].start});
    if (span.end <= span.begin) continue;
    std::size_t last = span.end;
    unicode::decode_previous(page_, last);
    wanted.push_back(Wanted{last, &ranges[i].last});
    wanted.push_back(Wanted{span.end, &ranges[i].end});
  }
  std::sort(wanted.begin(), wanted.end(),
            [](const Wanted& a, const Wanted& b) { return a.offset < b.offset; });
  PositionWalk walk(page_);
  for (const Wanted& w : wanted) *w.position = walk.to(w.offset);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].end <= spans[i].begin) ranges[i].last = ranges[i].end = ranges[i].start;
  }
  return ranges;
}

SourceRange PageLocator::range_of(Span span) const { return ranges_of({span}).front(); }

}  // namespace vs
