#include "copycheck/markdown_page.h"

#include <md4c-html.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "common/unicode.h"

// The library's table of named character references (a C header).
extern "C" {
#include <entity.h>
}

// Defined at the end of this file; the renderer is built to call it.
extern "C" int vs_md_parse_bounded(const MD_CHAR* text, MD_SIZE size, const MD_PARSER* parser,
                                   void* user);

namespace vs {
namespace {

// The parse a build publishes: CommonMark with the GitHub extensions.
constexpr unsigned kParserFlags = MD_DIALECT_GITHUB;
constexpr unsigned kRendererFlags = MD_HTML_FLAG_SKIP_UTF8_BOM;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
  if (name.size() <= suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(tail[i]) != suffix[i]) return false;
  }
  return true;
}

// The line from `pos` without its line ending, and where the next one starts.
std::string_view line_at(std::string_view text, std::size_t pos, std::size_t& next) {
  std::size_t end = pos;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  next = end;
  if (next < text.size() && text[next] == '\r') ++next;
  if (next < text.size() && text[next] == '\n' && (next == end || text[next - 1] == '\r')) ++next;
  if (next == end && end < text.size()) ++next;
  return text.substr(pos, end - pos);
}

std::string_view trim_trailing_blanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// An offset into a page or its rendering, which the parser keeps within 32 bits.
std::uint32_t offset(std::size_t at) { return static_cast<std::uint32_t>(at); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An ASCII letter from "a" (or "A") up to `last` in either case.
bool is_letter(char c, char last) {
  const char lower = ascii_lower(c);
  return lower >= 'a' && lower <= last;
}

// A container the renderer has open while it writes a block.
struct Container {
  bool quote = false;   // a block quote, else a list item
  bool task = false;    // a task list item ("[ ]" or "[x]" after its marker)
  bool fresh = true;    // a list item whose marker still stands on the line ahead
};

// What the renderer's output callback keeps while md4c renders a page.
class RenderState {
 public:
  // `body` is where the Markdown starts, after front matter or a byte order mark.
  RenderState(std::string_view source, std::size_t body, bool locate, std::size_t limit,
              MarkdownRendering& out)
      : source_(source), body_(body), locate_(locate), limit_(limit), out_(out), read_to_(body) {}

  // Whether the rendering has reached its limit: the parse is then stopped.
  bool stopped() const { return out_.too_large; }

  void add(const char* data, std::size_t size) {
    if (out_.too_large) return;
    const std::size_t out = out_.html.size();
    if (size > limit_ - out) {
      out_.too_large = true;
      return;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const auto begin = reinterpret_cast<std::uintptr_t>(source_.data());
    const bool copied = size > 0 && address >= begin && address - begin < source_.size();
    // The renderer encodes a numeric reference to a surrogate ("&#xD800;")
    // as it is, which is not UTF-8; CommonMark makes it U+FFFD, and so does
    // this rendering, which stays valid UTF-8 as every page the check reads.
    std::string_view text(data, size);
    if (!copied && size == 3 && static_cast<unsigned char>(data[0]) == 0xED &&
        static_cast<unsigned char>(data[1]) >= 0xA0) {
      text = "\xEF\xBF\xBD";
    }
    out_.html.append(text);
    if (!locate_) return;
    if (copied) {
      add_source(out, static_cast<std::size_t>(address - begin), size);
    } else {
      add_made(out, text);
    }
  }

  // Closes the pieces still waiting for the source text that follows them.
  void finish() { settle(source_.size()); }

 private:
  void add_source(std::size_t out, std::size_t in, std::size_t size) {
    pieces().push_back(RenderedPiece{offset(out), offset(in), 0, true});
    // Attribute values (a link's address, an image's text) may come from
    // anywhere in the source; only text outside tags moves the reading on.
    // An image's text is the exception for the block's start: it is always
    // the block's own, and may stand lines before the first text outside
    // the tag ("![a\nb](i.png) c").
    if (in_tag_) {
      waiting_.push_back(Waiting{pieces().size() - 1, true, in_image_text_});
      if (in_image_text_) written(in);
      return;
    }
    settle(in);
    written(in);
    read_to_ = std::max(read_to_, in + size);
  }

  // Page text from source offset `in` has been written: a block waiting for
  // its first text starts on that text's line, and the list markers ahead
  // have been passed.
  void written(std::size_t in) {
    if (pending_block_) {
      out_.blocks.push_back(RenderedBlock{block_out_, block_start(in, markers())});
      pending_block_ = false;
    }
    for (Container& container : containers_) container.fresh = false;
  }

  void add_made(std::size_t out, std::string_view text) {
    waiting_.push_back(Waiting{pieces().size(), in_tag_, in_tag_ && in_image_text_});
    pieces().push_back(RenderedPiece{offset(out), offset(read_to_), offset(read_to_), false});
    // A block whose first text is a made character (a decoded reference)
    // starts on the line of that character's source, known once its
    // stretch is settled; until then it stands where the reading is.
    if (pending_block_ && !in_tag_ && made_character(text, false)) {
      made_starts_.push_back(MadeStart{out_.blocks.size(), pieces().size() - 1, markers()});
      written(read_to_);
    }
    track_containers(out, text);
    // An image's text is written between its tag's ' alt="' and the quote
    // that closes it (its own quotes are escaped).
    if (text.ends_with(" alt=\"")) {
      in_image_text_ = true;
    } else if (text.starts_with("\"")) {
      in_image_text_ = false;
    }
    const std::size_t open = text.rfind('<');
    const std::size_t close = text.rfind('>');
    if (open != std::string_view::npos && (close == std::string_view::npos || close < open)) {
      in_tag_ = true;
    } else if (close != std::string_view::npos) {
      in_tag_ = false;
    }
  }

  void track_containers(std::size_t out, std::string_view text) {
    if (text == "<blockquote>\n") {
      containers_.push_back(Container{true, false, true});
    } else if (text.starts_with("<li")) {
      containers_.push_back(Container{false, text.find("task-list-item") != text.npos, true});
    } else if ((text == "</blockquote>\n" || text == "</li>\n") && !containers_.empty()) {
      containers_.pop_back();
    } else if (text == "<h1>" || text == "<p>") {
      pending_block_ = true;
      block_out_ = out;
    } else if (text.starts_with("<hr")) {
      for (Container& container : containers_) container.fresh = false;
    }
  }

  // The made pieces since the last source text came from the stretch up to
  // `in`. Each character the renderer made (a decoded character reference,
  // or "&amp;", "&lt;", "&gt;", "&quot;" for a character it escaped) stands
  // for the first thing in the stretch that makes it, taken in order: a
  // reference, or the escaped character itself. Delimiters and other
  // markup between them make no characters, so they are passed over.
  void settle(std::size_t in) {
    in = std::max(in, read_to_);
    const std::vector<Span> attributes = attribute_spans(in);
    std::size_t cursor = read_to_;
    bool lost = false;              // the stretch did not match: stop searching it
    std::optional<Span> pair;       // a reference that makes two characters
    std::size_t next_start = 0;     // in made_starts_
    for (const Waiting& waiting : waiting_) {
      RenderedPiece& piece = pieces()[waiting.index];
      if (piece.copied) continue;
      piece.in_end = in;
      const std::string_view text = piece_text(waiting.index);
      // An image's text is written into its tag: its characters are matched
      // too, so that what follows the image is not placed inside it. Other
      // attribute values (addresses, titles) are not page text.
      if (!made_character(text, waiting.in_tag) || (waiting.in_tag && !waiting.image_text)) {
        continue;
      }
      if (pair) {
        piece.in_begin = pair->begin;
        piece.in_end = pair->end;
        pair.reset();
        continue;
      }
      if (lost) continue;
      const std::optional<Span> origin = character_origin(text, cursor, in, attributes);
      if (!origin) {
        lost = true;
        continue;
      }
      piece.in_begin = origin->begin;
      piece.in_end = origin->end;
      cursor = origin->end;
      // Both in order of their pieces: the next block start is the only
      // one this piece can be.
      while (next_start < made_starts_.size() && made_starts_[next_start].piece < waiting.index) {
        ++next_start;
      }
      if (next_start < made_starts_.size() && made_starts_[next_start].piece == waiting.index) {
        const MadeStart& start = made_starts_[next_start];
        out_.blocks[start.block].source = block_start(origin->begin, start.markers);
      }
      if (two_characters(*origin)) pair = origin;
    }
    waiting_.clear();
    made_starts_.clear();
  }

  // Whether a made piece is one character made for the source: an escaped
  // character, or one decoded character (inside a tag, where quotes and
  // brackets are the tag's own, only a letter, digit or non-ASCII one).
  static bool made_character(std::string_view text, bool in_tag) {
    if (text == "&amp;" || text == "&lt;" || text == "&gt;" || text == "&quot;") return true;
    if (text.empty()) return false;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
      return text.size() == 1 && lead > ' ' && lead != '<' &&
             (!in_tag || is_digit(text[0]) || is_letter(text[0], 'z'));
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return text.size() == length;
  }

  std::string_view piece_text(std::size_t index) const {
    const std::vector<RenderedPiece>& all = out_.pieces;
    const std::size_t end = index + 1 < all.size() ? all[index + 1].out : out_.html.size();
    return std::string_view(out_.html).substr(all[index].out, end - all[index].out);
  }

  // The source of the attribute text copied into tags from the stretch
  // before `in` (an inline link's address and title, an image's address),
  // in order: what it holds is not page text.
  std::vector<Span> attribute_spans(std::size_t in) const {
    std::vector<Span> spans;
    for (const Waiting& waiting : waiting_) {
      const RenderedPiece& piece = out_.pieces[waiting.index];
      if (!piece.copied || piece.in_begin < read_to_ || piece.in_begin >= in) continue;
      spans.push_back(Span{piece.in_begin, piece.in_begin + piece_text(waiting.index).size()});
    }
    return span_union(std::move(spans));
  }

  // Where in source_[from, to) the made character `text` comes from.
  // Attribute sources (in order, apart) are passed over.
  std::optional<Span> character_origin(std::string_view text, std::size_t from, std::size_t to,
                                       const std::vector<Span>& attributes) const {
    char escaped = 0;
    if (text == "&amp;") escaped = '&';
    if (text == "&lt;") escaped = '<';
    if (text == "&gt;") escaped = '>';
    if (text == "&quot;") escaped = '"';
    if (text == "\xEF\xBF\xBD") escaped = '\0';  // a NUL is replaced
    auto attribute = std::upper_bound(attributes.begin(), attributes.end(), from,
                                      [](std::size_t at, const Span& a) { return at < a.end; });
    for (std::size_t pos = from; pos < to; ++pos) {
      while (attribute != attributes.end() && attribute->end <= pos) ++attribute;
      if (attribute != attributes.end() && attribute->begin <= pos) {
        pos = attribute->end - 1;
        continue;
      }
      const char c = source_[pos];
      if (c == ']') {
        const std::size_t tail = link_tail_end(pos, to);
        if (tail > pos) {
          pos = tail - 1;
          continue;
        }
      }
      if (c == '&') {
        // A reference stands for the character only when it makes it: a
        // decoded blank, which is no made character, is passed over.
        const std::size_t length = reference_length(pos, to);
        if (length > 0) {
          if (first_character_of(Span{pos, pos + length}) == text) return Span{pos, pos + length};
          pos += length - 1;
          continue;
        }
      }
      if (escaped != 0 && c == escaped) return Span{pos, pos + 1};
    }
    return std::nullopt;
  }

  // The end of the link or image tail whose "]" is at `pos`: an inline
  // "](destination "title")" or a reference "][label]", which is markup
  // even when the renderer copies nothing of it (an address holding a
  // reference is written from a decoded copy); `pos` when none ends by `to`.
  std::size_t link_tail_end(std::size_t pos, std::size_t to) const {
    std::size_t at = pos + 1;
    // Passes a backslash escape at `at`, if one stands there.
    const auto escape = [&] {
      if (source_[at] != '\\' || at + 1 >= to) return false;
      at += 2;
      return true;
    };
    const auto skip_spaces = [&] {
      while (at < to && (is_blank(source_[at]) || source_[at] == '\n' || source_[at] == '\r')) ++at;
    };
    if (at < to && source_[at] == '[') {
      for (++at; at < to && source_[at] != ']';) {
        if (!escape()) ++at;
      }
      return at < to ? at + 1 : pos;
    }
    if (at >= to || source_[at] != '(') return pos;
    ++at;
    skip_spaces();
    if (at < to && source_[at] == '<') {
      while (at < to && source_[at] != '>') {
        if (!escape()) ++at;
      }
      if (at >= to) return pos;
      ++at;
    } else {
      for (std::size_t depth = 0; at < to; ) {
        const char c = source_[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || (c == ')' && depth == 0)) break;
        if (escape()) continue;
        depth += c == '(' ? 1 : 0;
        depth -= c == ')' ? 1 : 0;
        ++at;
      }
    }
    skip_spaces();
    if (at < to && (source_[at] == '"' || source_[at] == '\'' || source_[at] == '(')) {
      const char close = source_[at] == '(' ? ')' : source_[at];
      for (++at; at < to && source_[at] != close;) {
        if (!escape()) ++at;
      }
      if (at >= to) return pos;
      ++at;
      skip_spaces();
    }
    return at < to && source_[at] == ')' ? at + 1 : pos;
  }

  // The length of the character reference at `pos` ("&name;" of a known
  // name, "&#" 1 to 7 digits ";", "&#x" 1 to 6 hex digits ";"), else 0.
  std::size_t reference_length(std::size_t pos, std::size_t to) const {
    std::size_t end = pos + 1;
    const auto digits = [&](auto is_digit, std::size_t most) {
      const std::size_t first = end;
      while (end < to && end - first < most && is_digit(source_[end])) ++end;
      return end > first;
    };
    bool found = false;
    if (end < to && source_[end] == '#') {
      ++end;
      if (end < to && (source_[end] == 'x' || source_[end] == 'X')) {
        ++end;
        found = digits([](char c) { return is_digit(c) || is_letter(c, 'f'); }, 6);
      } else {
        found = digits(is_digit, 7);
      }
    } else {
      found = digits([](char c) { return is_digit(c) || is_letter(c, 'z'); }, 48) &&
              is_letter(source_[pos + 1], 'z');
    }
    if (!found || end >= to || source_[end] != ';') return 0;
    ++end;
    if (source_[pos + 1] != '#' && entity_lookup(source_.data() + pos, end - pos) == nullptr) return 0;
    return end - pos;
  }

  // The first character the reference at `span` makes, as the renderer
  // writes it (see add): in UTF-8, U+FFFD for 0, a surrogate and past
  // U+10FFFF, with "&", "<", ">" and the double quote escaped.
  std::string first_character_of(Span span) const {
    const std::string_view name = source_.substr(span.begin, span.end - span.begin);
    std::uint32_t code = 0;
    if (name[1] == '#') {
      const bool hex = name[2] == 'x' || name[2] == 'X';
      for (std::size_t i = hex ? 3 : 2; i + 1 < name.size(); ++i) {
        const char c = name[i];
        const std::uint32_t digit = is_digit(c) ? c - '0' : ascii_lower(c) - 'a' + 10;
        code = code * (hex ? 16 : 10) + digit;
      }
    } else {
      code = entity_lookup(name.data(), name.size())->codepoints[0];
    }
    switch (code) {
      case '&': return "&amp;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      case '"': return "&quot;";
      default: break;
    }
    if (code == 0) code = 0xFFFD;
    std::string out;
    unicode::append_utf8(out, code);
    return out;
  }

  // Whether the reference at `span` makes two characters (a few names do).
  bool two_characters(Span span) const {
    if (source_[span.begin] != '&' || span.end - span.begin < 3 || source_[span.begin + 1] == '#') {
      return false;
    }
    const struct entity* named = entity_lookup(source_.data() + span.begin, span.end - span.begin);
    return named != nullptr && named->codepoints[1] != 0;
  }

  // The markers that stand before a block's first text on its line, as far
  // as the open containers tell: every block quote's, and each list item's
  // whose marker still stands ahead.
  struct Markers {
    std::size_t quotes = 0;
    std::size_t items = 0;
  };
  Markers markers() const {
    Markers markers;
    for (const Container& container : containers_) {
      markers.quotes += container.quote ? 1 : 0;
      markers.items += !container.quote && container.fresh ? 1 : 0;
    }
    return markers;
  }

  // The block's first character: the start of the line that holds its first
  // text, after the markers of the containers it lies in (every block
  // quote's ">", and a list item's marker while nothing of the item has been
  // written yet) and the blanks around them; never past its first text.
  // `markers` counts the containers open when the block opened.
  std::size_t block_start(std::size_t text, Markers markers) const {
    std::size_t pos = text;
    while (pos > body_ && source_[pos - 1] != '\n' && source_[pos - 1] != '\r') --pos;
    std::size_t& quotes = markers.quotes;
    std::size_t& items = markers.items;
    while (pos < text) {
      while (pos < text && is_blank(source_[pos])) ++pos;
      if (pos < text && source_[pos] == '>' && quotes > 0) {
        --quotes;
        ++pos;
        continue;
      }
      const std::size_t marker = items > 0 ? list_marker_end(pos) : pos;
      if (marker == pos) break;
      --items;
      pos = marker;
    }
    return std::min(pos, text);
  }

  // The end of a list item marker at `pos` ("-", "+", "*", or 1 to 9 digits
  // and "." or ")", then a blank or the line's end) with the task box that
  // may follow it; `pos` when none stands there.
  std::size_t list_marker_end(std::size_t pos) const {
    std::size_t end = pos;
    const char c = source_[pos];
    if (c == '-' || c == '+' || c == '*') {
      end = pos + 1;
    } else {
      while (end < source_.size() && end - pos < 9 && source_[end] >= '0' && source_[end] <= '9') ++end;
      if (end == pos || end >= source_.size() || (source_[end] != '.' && source_[end] != ')')) {
        return pos;
      }
      ++end;
    }
    if (end < source_.size() && !is_blank(source_[end]) && source_[end] != '\n' &&
        source_[end] != '\r') {
      return pos;
    }
    std::size_t box = end;
    while (box < source_.size() && is_blank(source_[box])) ++box;
    if (box + 2 < source_.size() && source_[box] == '[' && source_[box + 2] == ']' &&
        (source_[box + 1] == ' ' || source_[box + 1] == 'x' || source_[box + 1] == 'X')) {
      return box + 3;
    }
    return end;
  }

  std::vector<RenderedPiece>& pieces() { return out_.pieces; }

  std::string_view source_;
  std::size_t body_;
  bool locate_;
  std::size_t limit_;
  MarkdownRendering& out_;
  std::vector<Container> containers_;
  // A piece whose source stretch is still open: made, or copied into a tag;
  // and whether it was written inside a tag (an attribute's value).
  struct Waiting {
    std::size_t index = 0;
    bool in_tag = false;
    bool image_text = false;  // in the tag, as an image's text
  };
  std::vector<Waiting> waiting_;
  std::size_t read_to_;               // the end of the last source text written
  bool in_tag_ = false;
  bool in_image_text_ = false;
  bool pending_block_ = false;
  std::size_t block_out_ = 0;
  // A block recorded at a made character, whose source is set when that
  // character's stretch is settled; in order of their pieces.
  struct MadeStart {
    std::size_t block = 0;
    std::size_t piece = 0;
    Markers markers;
  };
  std::vector<MadeStart> made_starts_;
};

void on_output(const MD_CHAR* data, MD_SIZE size, void* user) {
  static_cast<RenderState*>(user)->add(data, size);
}

// The renderer's parse runs through vs_md_parse_bounded (the library's HTML
// renderer is built with md_parse named so), which passes on each of the
// renderer's callbacks until the rendering in progress on this thread has
// stopped; a callback that answers non-zero ends the parse at once.
thread_local const RenderState* rendering_now = nullptr;
thread_local const MD_PARSER* renderer_parser = nullptr;

bool parse_stopped() { return rendering_now != nullptr && rendering_now->stopped(); }

int bounded_enter_block(MD_BLOCKTYPE type, void* detail, void* user) {
  return parse_stopped() ? 1 : renderer_parser->enter_block(type, detail, user);
}
int bounded_leave_block(MD_BLOCKTYPE type, void* detail, void* user) {
  return parse_stopped() ? 1 : renderer_parser->leave_block(type, detail, user);
}
int bounded_enter_span(MD_SPANTYPE type, void* detail, void* user) {
  return parse_stopped() ? 1 : renderer_parser->enter_span(type, detail, user);
}
int bounded_leave_span(MD_SPANTYPE type, void* detail, void* user) {
  return parse_stopped() ? 1 : renderer_parser->leave_span(type, detail, user);
}
int bounded_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
  return parse_stopped() ? 1 : renderer_parser->text(type, text, size, user);
}

// The piece that holds rendered byte `out`.
const RenderedPiece* piece_at(const std::vector<RenderedPiece>& pieces, std::size_t out) {
  const auto after = std::upper_bound(pieces.begin(), pieces.end(), out,
                                      [](std::size_t at, const RenderedPiece& p) { return at < p.out; });
  if (after == pieces.begin()) return nullptr;
  return &*(after - 1);
}

}  // namespace

std::size_t front_matter_length(std::string_view source) {
  const std::size_t start = source.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  std::size_t next = 0;
  const std::string_view opening = trim_trailing_blanks(line_at(source, start, next));
  if (opening != "---" && opening != "+++") return 0;
  while (next < source.size()) {
    const std::string_view line = trim_trailing_blanks(line_at(source, next, next));
    if (line == opening || (opening == "---" && line == "...")) return next;
  }
  return 0;
}

MarkdownRendering render_markdown(const std::string& source, bool locate, bool mdx,
                                  std::size_t limit) {
  MarkdownRendering rendering;
  limit = std::min(limit, kMaxMarkdownBytes);
  if (source.size() > kMaxMarkdownBytes) {
    rendering.too_large = true;
    return rendering;
  }
  rendering.html.reserve(std::min(source.size() + source.size() / 4, limit));
  std::size_t skipped = front_matter_length(source);
  // The renderer drops a byte order mark only at the very start.
  if (skipped == 0 && source.starts_with(kByteOrderMark)) skipped = kByteOrderMark.size();
  const std::string_view body = std::string_view(source).substr(skipped);
  RenderState state(source, skipped, locate, limit, rendering);
  const unsigned flags = kParserFlags | (mdx ? MD_FLAG_NOINDENTEDCODEBLOCKS : 0u);
  const RenderState* const outer = rendering_now;
  rendering_now = &state;
  md_html(body.data(), static_cast<MD_SIZE>(body.size()), on_output, &state, flags, kRendererFlags);
  rendering_now = outer;
  state.finish();
  return rendering;
}

Span source_span(const MarkdownRendering& rendering, std::string_view source, Span span) {
  const auto block = std::lower_bound(
      rendering.blocks.begin(), rendering.blocks.end(), span.begin,
      [](const RenderedBlock& b, std::size_t at) { return b.out < at; });
  if (block != rendering.blocks.end() && block->out == span.begin) {
    std::size_t end = block->source;
    line_at(source, block->source, end);
    while (end > block->source && (source[end - 1] == '\n' || source[end - 1] == '\r')) --end;
    return Span{block->source, end};
  }
  const RenderedPiece* first = piece_at(rendering.pieces, span.begin);
  if (first == nullptr) return Span{0, 0};
  const std::size_t begin = first->copied ? first->in_begin + (span.begin - first->out) : first->in_begin;
  if (span.end <= span.begin) return Span{begin, begin};
  const RenderedPiece* last = piece_at(rendering.pieces, span.end - 1);
  const std::size_t end =
      last->copied ? last->in_begin + (span.end - last->out) : std::max<std::size_t>(last->in_end, begin);
  return Span{begin, std::min(std::max(end, begin), source.size())};
}

bool has_markdown_extension(std::string_view name) {
  return ends_with_ignoring_case(name, ".md") || ends_with_ignoring_case(name, ".markdown");
}

}  // namespace vs

extern "C" int vs_md_parse_bounded(const MD_CHAR* text, MD_SIZE size, const MD_PARSER* parser,
                                   void* user) {
  MD_PARSER bounded = *parser;
  bounded.enter_block = vs::bounded_enter_block;
  bounded.leave_block = vs::bounded_leave_block;
  bounded.enter_span = vs::bounded_enter_span;
  bounded.leave_span = vs::bounded_leave_span;
  bounded.text = vs::bounded_text;
  const MD_PARSER* const outer = vs::renderer_parser;
  vs::renderer_parser = parser;
  const int result = md_parse(text, size, &bounded, user);
  vs::renderer_parser = outer;
  return result;
}
