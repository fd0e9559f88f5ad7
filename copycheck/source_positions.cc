#include "copycheck/source_positions.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "common/unicode.h"

namespace vs {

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

// What a text derivation produces: the derived text and its map back.
struct Derived {
  std::string text;
  OffsetMap map;
};

// The map of one cleaning pass's result back to its input.
OffsetMap cleaning_map(const std::vector<Removal>& removals) {
  OffsetMap map;
  map.copied(0, 0);
  for (const Removal& removal : removals) {
    map.made(removal.out, removal.begin, removal.end);
    map.copied(removal.out + 1, removal.end);
  }
  return map;
}

bool is_ascii_white_space(unsigned char byte) {
  return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
}

// visible_text, one character at a time, with the origin of every byte: tags
// become a space, references are decoded, White_Space runs give one space
// (standing for the run's first character or tag), none at either end.
class MappedVisibleText {
 public:
  explicit MappedVisibleText(std::string_view fragment) : fragment_(fragment) {}

  Derived build() && {
    std::size_t pos = 0;
    for (std::optional<Span> tag = find_tag(fragment_, 0); tag;
         tag = find_tag(fragment_, tag->end)) {
      add_text(pos, tag->begin);
      add_space(tag->begin, tag->end);
      pos = tag->end;
    }
    add_text(pos, fragment_.size());
    if (after_space_ && !out_.text.empty()) out_.text.pop_back();
    return std::move(out_);
  }

 private:
  void add_text(std::size_t pos, std::size_t end) {
    while (pos < end) {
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
    while (pos < end) {
      const auto byte = static_cast<unsigned char>(fragment_[pos]);
      if (byte == '&') break;
      if (byte < 0x80) {
        if (is_ascii_white_space(byte) && (byte != ' ' || after_space)) break;
        after_space = byte == ' ';
        ++pos;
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
  Derived out_;
  std::size_t next_copied_ = kNone;
  bool after_space_ = true;
};

// The map of unicode::to_lower(text) back to `text`. Each character's
// lower-case form has a length of its own whatever surrounds it (the one rule
// that looks at neighbours, the final sigma, picks between two forms of equal
// length), so the lengths can be taken one character at a time.
OffsetMap lowering_map(std::string_view text) {
  OffsetMap map;
  map.copied(0, 0);
  std::size_t out = 0;
  bool in_copied_run = true;
  std::unordered_map<char32_t, std::size_t> lengths;  // lower-case length by character
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      if (!in_copied_run) map.copied(out, pos);
      in_copied_run = true;
      ++pos;
      ++out;
      continue;
    }
    std::size_t next = pos;
    const char32_t c = unicode::decode_next(text, next);
    auto known = lengths.find(c);
    if (known == lengths.end()) {
      known = lengths.emplace(c, unicode::to_lower(text.substr(pos, next - pos)).size()).first;
    }
    const std::size_t lowered = known->second;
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
  return map;
}

// Code points in page[begin, end): the bytes that do not continue a character.
std::uint64_t count_characters(std::string_view page, std::size_t begin, std::size_t end) {
  std::uint64_t count = 0;
  for (std::size_t i = begin; i < end; ++i) {
    count += (static_cast<unsigned char>(page[i]) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

// True when the byte at `pos` ends a line: an LF, or a CR without an LF after it.
bool ends_line(std::string_view page, std::size_t pos) {
  if (page[pos] == '\n') return true;
  return page[pos] == '\r' && (pos + 1 >= page.size() || page[pos + 1] != '\n');
}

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

void PageLocator::start(const CleaningRecord& record) {
  for (const std::vector<Removal>& pass : record) cleaning_.push_back(cleaning_map(pass));
  std::string_view page = page_;
  BlockStart state;
  for (std::size_t begin = 0; begin < page.size() || blocks_.empty(); begin += kBlock) {
    blocks_.push_back(state);
    const std::size_t end = std::min(page.size(), begin + kBlock);
    state.characters += count_characters(page, begin, end);
    for (const char ending : {'\n', '\r'}) {
      for (std::size_t pos = page.find(ending, begin); pos < end; pos = page.find(ending, pos + 1)) {
        if (!ends_line(page, pos)) continue;
        ++state.line_ends;
        state.line_start = std::max(state.line_start, pos + 1);
      }
    }
  }
}

std::optional<Span> PageLocator::element(Element element, std::uint64_t ordinal) const {
  const std::string_view name = element == Element::kH1 ? "h1" : "p";
  std::optional<ElementMatch> match = find_element(cleaned_, name, 0);
  for (std::uint64_t n = 1; match && n < ordinal; ++n) {
    match = find_element(cleaned_, name, match->end);
  }
  if (!match || ordinal == 0) return std::nullopt;
  std::size_t begin = match->begin;
  std::size_t last = match->content_begin - 1;
  for (auto pass = cleaning_.rbegin(); pass != cleaning_.rend(); ++pass) {
    begin = pass->source_of(begin).begin;
    last = pass->source_of(last).end - 1;
  }
  return Span{begin, last + 1};
}

void PageLocator::build_text() {
  Derived visible = MappedVisibleText(cleaned_).build();
  lowered_ = unicode::to_lower(visible.text);
  lowering_ = lowering_map(visible.text);
  visible_ = std::move(visible.map);
}

const std::string& PageLocator::lowered_text() {
  if (!lowered_) build_text();
  return *lowered_;
}

// The page offset of the start (or, with `end`, the end) of what produced the
// lowered text's byte at `offset`.
std::size_t PageLocator::to_page(std::size_t offset, bool end) const {
  const auto step = [end](const OffsetMap& map, std::size_t at) {
    const Span span = map.source_of(at);
    return end ? span.end - 1 : span.begin;
  };
  offset = step(visible_, step(lowering_, offset));
  for (auto pass = cleaning_.rbegin(); pass != cleaning_.rend(); ++pass) {
    offset = step(*pass, offset);
  }
  return end ? offset + 1 : offset;
}

Span PageLocator::page_span(std::size_t begin, std::size_t end) {
  const std::size_t size = lowered_text().size();
  if (begin < end) return Span{to_page(begin, false), to_page(end - 1, true)};
  if (begin < size) {
    const std::size_t at = to_page(begin, false);
    return Span{at, at};
  }
  const std::size_t at = size == 0 ? 0 : to_page(size - 1, true);
  return Span{at, at};
}

std::uint64_t PageLocator::characters_before(std::size_t offset) const {
  const std::size_t index = std::min(offset / kBlock, blocks_.size() - 1);
  return blocks_[index].characters + count_characters(page_, index * kBlock, offset);
}

SourcePosition PageLocator::position_at(std::size_t offset) const {
  offset = std::min(offset, page_.size());
  const std::size_t index = std::min(offset / kBlock, blocks_.size() - 1);
  std::uint64_t line_ends = blocks_[index].line_ends;
  std::size_t line_start = blocks_[index].line_start;
  for (std::size_t pos = index * kBlock; pos < offset; ++pos) {
    if (!ends_line(page_, pos)) continue;
    ++line_ends;
    line_start = pos + 1;
  }
  return SourcePosition{line_ends + 1, characters_before(offset) - characters_before(line_start) + 1};
}

SourceRange PageLocator::range_of(Span span) const {
  const SourcePosition start = position_at(span.begin);
  if (span.end <= span.begin) return SourceRange{start, start, start};
  std::size_t last = span.end;
  unicode::decode_previous(page_, last);
  return SourceRange{start, position_at(last), position_at(span.end)};
}

}  // namespace vs
