#include "copycheck/text_extraction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/unicode.h"
#include "copycheck/byte_lanes.h"
#include "copycheck/pattern_scanners.h"

namespace vs {
namespace {

// Replaces every match that `find` reports (each search starting at the end
// of the previous match) by one space, in place. A match is never shorter
// than its replacement, so the kept text moves only towards the front, and
// the finder reads nothing before the position it is given, which is never
// written before it is read.
template <typename Find>
void replace_with_space(std::string& text, Find find, std::vector<Removal>* record) {
  std::optional<Span> match = find(text, 0);
  if (!match) return;
  char* data = text.data();
  std::size_t kept = match->begin;
  std::size_t copied = match->begin;
  while (match) {
    std::memmove(data + kept, data + copied, match->begin - copied);
    kept += match->begin - copied;
    if (record) record->push_back(Removal{kept, match->begin, match->end});
    data[kept++] = ' ';
    copied = match->end;
    match = find(text, copied);
  }
  std::memmove(data + kept, data + copied, text.size() - copied);
  text.resize(kept + text.size() - copied);
}

// The finder of whole `name` elements, for the cleaning passes.
auto element_finder(std::string_view name) {
  return [name](std::string_view text, std::size_t from) -> std::optional<Span> {
    const std::optional<ElementMatch> match = find_element(text, name, from);
    if (!match) return std::nullopt;
    return Span{match->begin, match->end};
  };
}

// What a byte tells the visible-text and word-count loops.
enum ByteFlag : unsigned char {
  kSpace = 1,         // ASCII White_Space
  kAlphanumeric = 2,  // ASCII letter or digit
  kLead = 4,          // first byte of a character outside ASCII
  kSpaceLead = 8,     // ... of one that may be White_Space
  kAmpersand = 16,    // may start a character reference
};

constexpr std::array<unsigned char, 256> make_byte_flags() {
  std::array<unsigned char, 256> flags{};
  for (int b = 0; b < 256; ++b) {
    unsigned char f = 0;
    if ((b >= 0x09 && b <= 0x0D) || b == 0x20) f = kSpace;
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      f = kAlphanumeric;
    }
    if (b == '&') f = kAmpersand;
    if (b >= 0xC0) f = kLead;
    // Every White_Space character outside ASCII (U+0085, U+00A0, U+1680,
    // U+2000..U+205F, U+3000) starts with one of these bytes.
    if (b == 0xC2 || b == 0xE1 || b == 0xE2 || b == 0xE3) f = kLead | kSpaceLead;
    flags[b] = f;
  }
  return flags;
}
constexpr std::array<unsigned char, 256> kByteFlags = make_byte_flags();

unsigned flags_of(char byte) { return kByteFlags[static_cast<unsigned char>(byte)]; }

// Whether the character at `pos`, whose first byte is flagged kSpaceLead, may
// be White_Space, judged by its first two bytes: U+0085 and U+00A0 are C2 85
// and C2 A0, U+1680 is E1 9A 80, U+2000 to U+205F start with E2 80 or E2 81,
// U+3000 is E3 80 80. Only these are decoded and looked up.
bool may_be_white_space(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const auto next = static_cast<unsigned char>(text[pos + 1]);
  switch (lead) {
    case 0xC2:
      return next == 0x85 || next == 0xA0;
    case 0xE1:
      return next == 0x9A;
    case 0xE2:
      return next == 0x80 || next == 0x81;
    default:
      return next == 0x80;
  }
}

// Length of the UTF-8 sequence that starts with `lead` (valid text).
std::size_t sequence_length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// Builds visible text in a buffer as large as the fragment. Nothing makes the
// text longer than what it comes from (a tag or a White_Space run gives at
// most one space, a reference at most as many bytes as it is written with),
// so at every step the output ends at or before the input position and bytes
// are stored without size checks. White_Space runs become one space between
// pieces; none is kept at either end.
class VisibleTextWriter {
 public:
  explicit VisibleTextWriter(std::size_t capacity)
      : out_(capacity, '\0'), begin_(out_.data()), dst_(begin_) {}

  void add_space() {
    if (!after_space_) *dst_++ = ' ';
    after_space_ = true;
  }

  // Adds text[begin, end), which holds no tag, with references decoded.
  void add_text(std::string_view text, std::size_t begin, std::size_t end);

  std::size_t size() const { return static_cast<std::size_t>(dst_ - begin_); }

  std::string take() {
    if (after_space_ && dst_ != begin_) --dst_;
    out_.resize(static_cast<std::size_t>(dst_ - begin_));
    return std::move(out_);
  }

 private:
  // Mostly one character or a short reference: a loop beats a call to memcpy.
  void add_bytes(std::string_view bytes) {
    char* dst = dst_;
    for (const char byte : bytes) *dst++ = byte;
    dst_ = dst;
    after_space_ = false;
  }

  void add_character(char32_t c) {
    if (unicode::is_white_space(c)) return add_space();
    std::string encoded;
    unicode::append_utf8(encoded, c);
    add_bytes(encoded);
  }

  // Adds the reference or the lone "&" at `pos`; returns the position after it.
  std::size_t add_reference(std::string_view text, std::size_t pos) {
    const CharacterReference ref = match_character_reference(text, pos);
    const std::size_t length = ref.length == 0 ? 1 : ref.length;
    if (ref.decoded) {
      add_character(*ref.decoded);
    } else {
      add_bytes(text.substr(pos, length));
    }
    return pos + length;
  }

  // Adds the character outside ASCII at `pos`, whose first byte is flagged
  // kSpaceLead; returns the position after it.
  std::size_t add_non_ascii(std::string_view text, std::size_t pos) {
    std::size_t next = pos + sequence_length(text[pos]);
    if (may_be_white_space(text, pos)) {
      next = pos;
      if (unicode::is_white_space(unicode::decode_next(text, next))) {
        add_space();
        return next;
      }
    }
    add_bytes(text.substr(pos, next - pos));
    return next;
  }

  std::string out_;
  char* begin_;
  char* dst_;
  bool after_space_ = true;  // also at the start, so leading White_Space is dropped
};

// Lanes of eight bytes that the visible text does not keep as they are: a
// byte outside ASCII, "&", White_Space other than a space, and a space right
// after a space (the byte before the word included, through `after_space`).
std::uint64_t changed_in_visible_text(std::uint64_t word, unsigned after_space) {
  const std::uint64_t spaces = lanes::equal(word, ' ');
  const std::uint64_t doubled = (spaces & (spaces << 8)) | (after_space ? spaces & 0x80 : 0);
  const std::uint64_t ascii_changed =
      lanes::equal(word, '&') | lanes::in_range(word & lanes::kLow7, 0x09, 0x0D) | doubled;
  // Lanes at and after the first byte outside ASCII are not judged at all.
  const std::uint64_t non_ascii = lanes::non_ascii(word);
  return non_ascii == 0 ? ascii_changed
                        : non_ascii | (ascii_changed & lanes::below_first(non_ascii));
}

// Text runs through three loops. Eight bytes are loaded as one word and the
// lanes before the first one that needs attention are kept as they are (all
// eight, for most of running prose). Then up to eight bytes go one at a time
// without data-dependent branches: a byte is always stored (a White_Space
// byte as " "), and the output position advances unless it is a second space
// in a row; branching there would mispredict at every word end. "&" and
// characters outside ASCII that may be White_Space take the slow way. Stores
// are in bounds because the output never runs ahead of the input position,
// and a word is stored only where eight more input bytes remain. Position
// and state live in locals, since stores through a char pointer could
// otherwise alias the members.
void VisibleTextWriter::add_text(std::string_view text, std::size_t begin, std::size_t end) {
  text = text.substr(0, end);
  std::size_t pos = begin;
  while (pos < end) {
    char* dst = dst_;
    unsigned after_space = after_space_ ? 1 : 0;
    std::size_t byte_budget = 8;
    if constexpr (lanes::kLittleEndian) {
      while (pos + 8 <= end) {
        const std::uint64_t word = lanes::load(text.data() + pos);
        const std::uint64_t changed = changed_in_visible_text(word, after_space);
        const std::size_t kept =
            changed == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(changed)) / 8;
        std::memcpy(dst, &word, sizeof word);
        dst += kept;
        pos += kept;
        if (kept > 0) after_space = text[pos - 1] == ' ' ? 1 : 0;
        if (kept == 8) continue;
        // Back to whole words right after that character, unless no lane
        // was kept.
        if (kept > 0) byte_budget = sequence_length(text[pos]);
        break;
      }
    }
    const std::size_t stop = std::min(end, pos + byte_budget);
    for (; pos < stop; ++pos) {
      const auto byte = static_cast<unsigned char>(text[pos]);
      const unsigned flags = kByteFlags[byte];
      if (flags & (kAmpersand | kSpaceLead)) break;
      const unsigned space = flags & kSpace;
      *dst = static_cast<char>(byte ^ ((byte ^ ' ') & (0u - space)));
      dst += 1 - (space & after_space);
      after_space = space;
    }
    dst_ = dst;
    after_space_ = after_space != 0;
    if (pos == stop) continue;
    pos = (flags_of(text[pos]) & kAmpersand) ? add_reference(text, pos) : add_non_ascii(text, pos);
  }
}

// Counts the pieces whose first alphanumeric byte lies in eight ASCII bytes;
// `has_alphanumeric` carries whether the piece open before them (and after
// them, on return) already holds one. A lane starts a word when it is
// alphanumeric and the nearest lane before it that is alphanumeric or
// White_Space is White_Space, or there is none in the word and the open
// piece has no alphanumeric byte yet. Other lanes are transparent: each
// White_Space lane's mark is spread over the transparent lanes after it in
// three doubling steps.
unsigned count_word_starts(std::uint64_t word, unsigned& has_alphanumeric) {
  const std::uint64_t space = lanes::ascii_white_space(word);
  const std::uint64_t alphanumeric = lanes::ascii_alphanumeric(word);
  const std::uint64_t marked = space | alphanumeric;
  std::uint64_t after_space = space;
  std::uint64_t transparent = lanes::kHigh & ~marked;
  after_space |= (after_space << 8) & transparent;
  transparent &= transparent << 8;
  after_space |= (after_space << 16) & transparent;
  transparent &= transparent << 16;
  after_space |= (after_space << 32) & transparent;
  std::uint64_t carried = 0;
  if (!has_alphanumeric) {
    after_space |= (marked == 0 ? lanes::kHigh : lanes::below_first(marked) & lanes::kHigh);
    carried = 0x80;
  }
  const std::uint64_t starts = alphanumeric & ((after_space << 8) | carried);
  if (marked != 0) {
    has_alphanumeric = static_cast<unsigned>(alphanumeric >> (63 - std::countl_zero(marked))) & 1;
  }
  // One bit per lane: the multiplication sums the lanes into the top byte
  // (std::popcount would be a library call on baseline x86-64).
  return static_cast<unsigned>((((starts >> 7) * lanes::kOnes) >> 56));
}

constexpr std::string_view kIgnoreAttribute = "data-velmora-ignore";

// The rule ids an attribute value may list, in the order of their bits.
constexpr std::array<std::string_view, 3> kRuleIds = {
    "website.maxH1Words", "website.maxParagraphWords", "writing.blockedTerms"};

// Elements that never have content, so never an end tag.
constexpr std::array<std::string_view, 15> kVoidElements = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "keygen", "link", "meta", "param",
    "source", "track", "wbr"};

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

// Whether any "-" of the page is followed by "velmora-ignore" in any ASCII
// case: a page without that never carries the attribute, and is passed over
// after one memchr-driven scan.
bool may_carry_ignore_attribute(std::string_view text) {
  constexpr std::string_view kTail = kIgnoreAttribute.substr(5);
  for (std::size_t pos = text.find('-'); pos != std::string_view::npos;
       pos = text.find('-', pos + 1)) {
    if (text.size() - pos - 1 < kTail.size()) return false;
    if (equals_ignoring_ascii_case(text.substr(pos + 1, kTail.size()), kTail)) return true;
  }
  return false;
}

// The rules an attribute value names; every rule for a value without ids.
unsigned rules_named(std::string_view value) {
  unsigned rules = 0;
  bool any_id = false;
  std::size_t pos = 0;
  while (pos < value.size()) {
    if (is_html_space(value[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < value.size() && !is_html_space(value[end])) ++end;
    const std::string_view id = value.substr(pos, end - pos);
    for (std::size_t bit = 0; bit < kRuleIds.size(); ++bit) {
      if (id == kRuleIds[bit]) rules |= 1u << bit;
    }
    any_id = true;
    pos = end;
  }
  return any_id ? rules : kIgnoreEveryRule;
}

// Where the name of a tag that starts at `pos` ends: at ASCII white space,
// "/", ">" or a White_Space character outside ASCII.
std::size_t tag_name_end(std::string_view tag, std::size_t pos) {
  while (pos < tag.size()) {
    const char c = tag[pos];
    if (is_html_space(c) || c == '/' || c == '>') break;
    if (static_cast<unsigned char>(c) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t next = pos;
    if (unicode::is_white_space(unicode::decode_next(tag, next))) break;
    pos = next;
  }
  return pos;
}

// The lower-cased name of an opening tag (a "<" and an ASCII letter), or "".
std::string start_tag_name(std::string_view tag) {
  if (tag.size() < 2 || !is_ascii_letter(tag[1])) return "";
  std::string name(tag.substr(1, tag_name_end(tag, 1) - 1));
  for (char& c : name) c = ascii_lower(c);
  return name;
}

// The lower-cased name of a closing tag "</NAME\s*>", or "".
std::string end_tag_name(std::string_view tag) {
  if (tag.size() < 4 || tag[1] != '/' || tag.back() != '>') return "";
  const std::size_t name_end = tag_name_end(tag, 2);
  std::size_t pos = name_end;
  while (pos + 1 < tag.size()) {
    std::size_t next = pos;
    if (!unicode::is_white_space(unicode::decode_next(tag, next))) return "";
    pos = next;
  }
  std::string name(tag.substr(2, name_end - 2));
  for (char& c : name) c = ascii_lower(c);
  return name;
}

bool is_void_element(std::string_view name) {
  return std::find(kVoidElements.begin(), kVoidElements.end(), name) != kVoidElements.end();
}

// A stretch taken out of some rules.
struct IgnoredRegion {
  std::size_t begin = 0;
  std::size_t end = 0;
  unsigned rules = 0;
};

// The open elements of one name while one of them takes rules out. An
// element nested in one of the same name closes first, so it is kept only
// when it takes out a rule that none of the open ones does: at most three
// are kept per name, however deep the nesting.
struct OpenElements {
  struct Ignoring {
    std::size_t depth = 0;  // the depth the element opened at
    unsigned rules = 0;
    std::size_t begin = 0;
  };
  std::size_t depth = 0;
  std::vector<Ignoring> ignoring;
  unsigned rules = 0;  // of every element in `ignoring`
};

// An opening h1 or p tag carrying the attribute.
struct IgnoringTag {
  std::size_t begin = 0;
  unsigned rules = 0;
};

// The stretches of the h1 or p elements that carry the attribute, or whose
// opening tag carrying it (listed in `tags`, in page order) lies inside one:
// for the latter, from that tag to the end of the element the check sees,
// which is where the first closing tag after it stands.
void add_heading_regions(std::string_view cleaned, std::string_view name,
                         const std::vector<IgnoringTag>& tags,
                         std::vector<IgnoredRegion>& regions) {
  std::size_t next = 0;
  for (std::optional<ElementMatch> match = find_element(cleaned, name, 0); match;
       match = find_element(cleaned, name, match->end)) {
    const unsigned rules = ignored_rules_of_tag(
        cleaned.substr(match->begin, match->content_begin - match->begin));
    if (rules != 0) regions.push_back(IgnoredRegion{match->begin, match->end, rules});
    for (; next < tags.size() && tags[next].begin < match->end; ++next) {
      if (tags[next].begin <= match->begin) continue;
      regions.push_back(IgnoredRegion{tags[next].begin, match->end, tags[next].rules});
    }
  }
}

// The regions of every element carrying the attribute, in one pass over the
// tags (as visible_text reads them), keeping count only of names that have
// an open element carrying it.
std::vector<IgnoredRegion> find_ignored_regions(std::string_view cleaned) {
  std::vector<IgnoredRegion> regions;
  std::array<std::vector<IgnoringTag>, 2> headings;  // h1, p
  std::unordered_map<std::string, OpenElements> open;
  for (std::optional<Span> tag = find_tag(cleaned, 0); tag; tag = find_tag(cleaned, tag->end)) {
    const std::string_view text = cleaned.substr(tag->begin, tag->end - tag->begin);
    if (text[1] == '/') {
      if (open.empty()) continue;
      const auto found = open.find(end_tag_name(text));
      if (found == open.end()) continue;
      OpenElements& elements = found->second;
      if (elements.ignoring.back().depth == elements.depth) {
        regions.push_back(
            IgnoredRegion{elements.ignoring.back().begin, tag->end, elements.ignoring.back().rules});
        elements.ignoring.pop_back();
        elements.rules = 0;
        for (const auto& element : elements.ignoring) elements.rules |= element.rules;
      }
      --elements.depth;
      if (elements.ignoring.empty()) open.erase(found);
      continue;
    }
    const unsigned rules = ignored_rules_of_tag(text);
    if (rules == 0 && open.empty()) continue;
    const std::string name = start_tag_name(text);
    if (name.empty() || is_void_element(name)) continue;
    if (name == "h1" || name == "p") {
      if (rules != 0) headings[name == "p" ? 1 : 0].push_back(IgnoringTag{tag->begin, rules});
      continue;
    }
    if (rules == 0) {
      const auto found = open.find(name);
      if (found != open.end()) ++found->second.depth;
      continue;
    }
    OpenElements& elements = open[name];
    ++elements.depth;
    if ((rules & ~elements.rules) == 0) continue;
    elements.ignoring.push_back(OpenElements::Ignoring{elements.depth, rules, tag->begin});
    elements.rules |= rules;
  }
  add_heading_regions(cleaned, "h1", headings[0], regions);
  add_heading_regions(cleaned, "p", headings[1], regions);
  return regions;
}

// The union of the regions that take out the rule of `bit`, sorted.
std::vector<Span> merged_spans(const std::vector<IgnoredRegion>& regions, unsigned bit) {
  std::vector<Span> spans;
  for (const IgnoredRegion& region : regions) {
    if (region.rules & bit) spans.push_back(Span{region.begin, region.end});
  }
  return span_union(std::move(spans));
}

}  // namespace

std::string clean_document(std::string_view page, CleaningRecord* record) {
  const auto pass = [record](std::size_t index) { return record ? &(*record)[index] : nullptr; };
  std::string text(page);
  replace_with_space(text, element_finder("script"), pass(0));
  replace_with_space(text, element_finder("style"), pass(1));
  replace_with_space(text, element_finder("template"), pass(2));
  replace_with_space(text, find_comment, pass(3));
  return text;
}

std::vector<std::string_view> find_elements(std::string_view cleaned, Element element) {
  const std::string_view name = element == Element::kH1 ? "h1" : "p";
  std::vector<std::string_view> contents;
  for (std::optional<ElementMatch> match = find_element(cleaned, name, 0); match;
       match = find_element(cleaned, name, match->end)) {
    contents.push_back(
        cleaned.substr(match->content_begin, match->content_end - match->content_begin));
  }
  return contents;
}

// Tags become spaces first; references are then decoded in the text between
// them. Both steps can be done in one pass: a reference never contains "<"
// or ">" and a space never belongs to one, so removing tags neither creates
// nor breaks a reference. Decoded characters are never read again.
std::string visible_text(std::string_view fragment, std::vector<VisibleMark>& marks,
                         std::size_t spacing) {
  VisibleTextWriter out(fragment.size());
  std::size_t pos = 0;
  std::size_t next_mark = spacing;
  for (std::optional<Span> tag = find_tag(fragment, 0); tag; tag = find_tag(fragment, tag->end)) {
    out.add_text(fragment, pos, tag->begin);
    out.add_space();
    pos = tag->end;
    if (pos >= next_mark) {
      marks.push_back(VisibleMark{pos, out.size()});
      next_mark = pos + spacing;
    }
  }
  out.add_text(fragment, pos, fragment.size());
  return out.take();
}

std::string visible_text(std::string_view fragment) {
  std::vector<VisibleMark> none;
  return visible_text(fragment, none, std::string_view::npos);
}

// A piece is counted at its first alphanumeric character. Eight ASCII bytes
// at a time go through count_word_starts; otherwise ASCII bytes update the
// state without branches, and a character outside ASCII is decoded only when
// it may be White_Space or may be the piece's first alphanumeric one.
std::uint64_t count_words(std::string_view text) {
  std::uint64_t words = 0;
  unsigned has_alphanumeric = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t byte_budget = 8;
    if constexpr (lanes::kLittleEndian) {
      while (pos + 8 <= text.size()) {
        const std::uint64_t word = lanes::load(text.data() + pos);
        const std::uint64_t non_ascii = lanes::non_ascii(word);
        // The lanes before the first byte outside ASCII are counted; the
        // rest become "!", which neither separates nor counts.
        const std::uint64_t before =
            non_ascii == 0 ? ~std::uint64_t{0} : lanes::below_first(non_ascii);
        words +=
            count_word_starts((word & before) | (lanes::kOnes * '!' & ~before), has_alphanumeric);
        if (non_ascii == 0) {
          pos += 8;
          continue;
        }
        const std::size_t counted = static_cast<std::size_t>(std::countr_zero(non_ascii)) / 8;
        pos += counted;
        // Back to whole words right after that character, unless no lane
        // was ASCII (text without ASCII goes through the byte loop).
        if (counted > 0) byte_budget = 1;
        break;
      }
    }
    const std::size_t stop = std::min(text.size(), pos + byte_budget);
    while (pos < stop) {
      const unsigned flags = flags_of(text[pos]);
      unsigned space = flags & kSpace;
      unsigned alphanumeric = (flags & kAlphanumeric) >> 1;
      if (!(flags & kLead)) {
        ++pos;
      } else if (has_alphanumeric && !((flags & kSpaceLead) && may_be_white_space(text, pos))) {
        pos += sequence_length(text[pos]);
      } else {
        const char32_t c = unicode::decode_next(text, pos);
        space = unicode::is_white_space(c) ? 1 : 0;
        alphanumeric = !space && unicode::is_alphanumeric(c) ? 1 : 0;
      }
      words += alphanumeric & (has_alphanumeric ^ 1);
      has_alphanumeric = (has_alphanumeric | alphanumeric) & (space ^ 1);
    }
  }
  return words;
}

// Parses the attributes as HTML does: names end at white space, "/", "=" or
// the tag's end; a value after "=" is quoted with " or ' (running to the tag's
// end when the quote is not closed there) or bare up to white space.
unsigned ignored_rules_of_tag(std::string_view tag) {
  if (tag.size() < 2 || !is_ascii_letter(tag[1])) return 0;
  const std::size_t end = tag.back() == '>' ? tag.size() - 1 : tag.size();
  std::size_t pos = std::min(end, tag_name_end(tag, 1));
  const auto skip_space = [&](std::size_t at) {
    while (at < end && is_html_space(tag[at])) ++at;
    return at;
  };
  while (true) {
    while (pos < end && (is_html_space(tag[pos]) || tag[pos] == '/')) ++pos;
    if (pos >= end) return 0;
    const std::size_t name_begin = pos++;
    while (pos < end && !is_html_space(tag[pos]) && tag[pos] != '/' && tag[pos] != '=') ++pos;
    const std::string_view name = tag.substr(name_begin, pos - name_begin);
    std::string_view value;
    pos = skip_space(pos);
    if (pos < end && tag[pos] == '=') {
      pos = skip_space(pos + 1);
      if (pos < end && (tag[pos] == '"' || tag[pos] == '\'')) {
        const std::size_t close = std::min(end, tag.find(tag[pos], pos + 1));
        value = tag.substr(pos + 1, close - pos - 1);
        pos = std::min(end, close + 1);
      } else {
        const std::size_t value_begin = pos;
        while (pos < end && !is_html_space(tag[pos])) ++pos;
        value = tag.substr(value_begin, pos - value_begin);
      }
    }
    if (equals_ignoring_ascii_case(name, kIgnoreAttribute)) return rules_named(value);
  }
}

IgnoredSpans find_ignored_spans(std::string_view cleaned) {
  IgnoredSpans ignored;
  if (!may_carry_ignore_attribute(cleaned)) return ignored;
  const std::vector<IgnoredRegion> regions = find_ignored_regions(cleaned);
  if (regions.empty()) return ignored;
  for (unsigned i = 0; i < ignored.spans.size(); ++i) {
    ignored.spans[i] = merged_spans(regions, 1u << i);
  }
  return ignored;
}

}  // namespace vs
