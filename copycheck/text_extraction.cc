#include "copycheck/text_extraction.h"

#include <array>
#include <optional>
#include <utility>

#include "common/unicode.h"
#include "copycheck/pattern_scanners.h"

namespace vs {
namespace {

// Replaces every match that `find` reports (each search starting at the end
// of the previous match) by one space. Leaves `text` untouched, without a
// copy, when nothing matches.
template <typename Find>
void replace_with_space(std::string& text, Find find) {
  std::optional<Span> match = find(text, 0);
  if (!match) return;
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  while (match) {
    out.append(text, copied, match->begin - copied);
    out.push_back(' ');
    copied = match->end;
    match = find(text, copied);
  }
  out.append(text, copied);
  text = std::move(out);
}

void remove_elements(std::string& text, std::string_view name) {
  replace_with_space(text, [name](std::string_view t, std::size_t from) -> std::optional<Span> {
    const std::optional<ElementMatch> match = find_element(t, name, from);
    if (!match) return std::nullopt;
    return Span{match->begin, match->end};
  });
}

// How text bytes are treated while collecting visible text and counting words.
enum class ByteKind : unsigned char {
  kOther,          // copied as is; for words, neither space nor alphanumeric
  kAlphanumeric,   // ASCII letter or digit
  kSpace,          // ASCII White_Space
  kAmpersand,      // may start a character reference
  kNonAscii,       // first byte of a character outside ASCII
  kNonAsciiSpace,  // first byte of a character outside ASCII that may be White_Space
};

constexpr std::array<ByteKind, 256> make_byte_kinds() {
  std::array<ByteKind, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    ByteKind kind = ByteKind::kOther;
    if ((b >= 0x09 && b <= 0x0D) || b == 0x20) kind = ByteKind::kSpace;
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      kind = ByteKind::kAlphanumeric;
    }
    if (b == '&') kind = ByteKind::kAmpersand;
    if (b >= 0xC0) kind = ByteKind::kNonAscii;
    // Every White_Space character outside ASCII (U+0085, U+00A0, U+1680,
    // U+2000..U+205F, U+3000) starts with one of these bytes.
    if (b == 0xC2 || b == 0xE1 || b == 0xE2 || b == 0xE3) kind = ByteKind::kNonAsciiSpace;
    kinds[b] = kind;
  }
  return kinds;
}
constexpr std::array<ByteKind, 256> kByteKinds = make_byte_kinds();

ByteKind kind_of(char byte) { return kByteKinds[static_cast<unsigned char>(byte)]; }

// Bytes that end a run copied unchanged into the visible text; everything
// else, other characters outside ASCII included, is copied without decoding.
bool needs_attention(char byte) {
  const ByteKind kind = kind_of(byte);
  return kind == ByteKind::kSpace || kind == ByteKind::kAmpersand ||
         kind == ByteKind::kNonAsciiSpace;
}

// Builds the visible text: pieces between White_Space runs, joined by one
// space, none at either end.
class CollapsedText {
 public:
  explicit CollapsedText(std::size_t capacity) { out_.reserve(capacity); }

  void space() { pending_space_ = !out_.empty(); }

  void append(std::string_view bytes) {
    flush_space();
    out_.append(bytes);
  }

  void append(char32_t c) {
    if (unicode::is_white_space(c)) return space();
    flush_space();
    unicode::append_utf8(out_, c);
  }

  std::string take() { return std::move(out_); }

 private:
  void flush_space() {
    if (pending_space_) out_.push_back(' ');
    pending_space_ = false;
  }

  std::string out_;
  bool pending_space_ = false;
};

// Adds text[begin, end) (no tag inside) with references decoded once and
// White_Space collapsed.
void append_text(CollapsedText& out, std::string_view text, std::size_t begin, std::size_t end) {
  text = text.substr(0, end);
  std::size_t pos = begin;
  while (pos < end) {
    std::size_t run = pos;
    while (run < end && !needs_attention(text[run])) ++run;
    if (run > pos) {
      out.append(text.substr(pos, run - pos));
      pos = run;
      continue;
    }
    if (kind_of(text[pos]) == ByteKind::kSpace) {
      out.space();
      ++pos;
      continue;
    }
    if (kind_of(text[pos]) == ByteKind::kAmpersand) {
      const CharacterReference ref = match_character_reference(text, pos);
      if (ref.decoded) {
        out.append(*ref.decoded);
      } else {
        out.append(text.substr(pos, ref.length == 0 ? 1 : ref.length));
      }
      pos += ref.length == 0 ? 1 : ref.length;
      continue;
    }
    std::size_t next = pos;
    const char32_t c = unicode::decode_next(text, next);
    if (unicode::is_white_space(c)) {
      out.space();
    } else {
      out.append(text.substr(pos, next - pos));
    }
    pos = next;
  }
}

}  // namespace

std::string clean_document(std::string_view page) {
  std::string text(page);
  remove_elements(text, "script");
  remove_elements(text, "style");
  remove_elements(text, "template");
  replace_with_space(text, find_comment);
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
std::string visible_text(std::string_view fragment) {
  CollapsedText out(fragment.size());
  std::size_t pos = 0;
  for (std::optional<Span> tag = find_tag(fragment, 0); tag; tag = find_tag(fragment, tag->end)) {
    append_text(out, fragment, pos, tag->begin);
    out.space();
    pos = tag->end;
  }
  append_text(out, fragment, pos, fragment.size());
  return out.take();
}

std::uint64_t count_words(std::string_view text) {
  std::uint64_t words = 0;
  bool piece_has_alphanumeric = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const ByteKind kind = kind_of(text[pos]);
    bool space = kind == ByteKind::kSpace;
    bool alphanumeric = kind == ByteKind::kAlphanumeric;
    if (kind == ByteKind::kNonAscii || kind == ByteKind::kNonAsciiSpace) {
      const char32_t c = unicode::decode_next(text, pos);
      space = unicode::is_white_space(c);
      alphanumeric = !space && !piece_has_alphanumeric && unicode::is_alphanumeric(c);
    } else {
      ++pos;
    }
    if (space) {
      if (piece_has_alphanumeric) ++words;
      piece_has_alphanumeric = false;
    }
    piece_has_alphanumeric = piece_has_alphanumeric || alphanumeric;
  }
  return piece_has_alphanumeric ? words + 1 : words;
}

}  // namespace vs
