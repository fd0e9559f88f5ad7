#include "copycheck/markdown_page.h"

#include <md4c-html.h>

#include <algorithm>
#include <cstdint>
#include <functional>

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
  RenderState(std::string_view source, std::size_t body, bool locate, MarkdownRendering& out)
      : source_(source), body_(body), locate_(locate), out_(out), read_to_(body) {}

  void add(const char* data, std::size_t size) {
    const std::size_t out = out_.html.size();
    out_.html.append(data, size);
    if (!locate_) return;
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const auto begin = reinterpret_cast<std::uintptr_t>(source_.data());
    if (size > 0 && address >= begin && address - begin < source_.size()) {
      add_source(out, static_cast<std::size_t>(address - begin), size);
    } else {
      add_made(out, std::string_view(data, size));
    }
  }

  // Closes the pieces still waiting for the source text that follows them.
  void finish() { settle(source_.size()); }

 private:
  void add_source(std::size_t out, std::size_t in, std::size_t size) {
    pieces().push_back(RenderedPiece{out, in, 0, true});
    // Attribute values (a link's address, an image's text) may come from
    // anywhere in the source; only text outside tags moves the reading on.
    if (in_tag_) return;
    settle(in);
    if (pending_block_) {
      out_.blocks.push_back(RenderedBlock{block_out_, block_start(in)});
      pending_block_ = false;
    }
    for (Container& container : containers_) container.fresh = false;
    read_to_ = std::max(read_to_, in + size);
  }

  void add_made(std::size_t out, std::string_view text) {
    waiting_.push_back(pieces().size());
    pieces().push_back(RenderedPiece{out, read_to_, read_to_, false});
    track_containers(out, text);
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
  // `in`. A character made from a reference stands for the reference, which
  // starts at the last "&" of that stretch.
  void settle(std::size_t in) {
    in = std::max(in, read_to_);
    for (const std::size_t index : waiting_) {
      RenderedPiece& piece = pieces()[index];
      piece.in_end = in;
      const std::size_t end = index + 1 < pieces().size() ? pieces()[index + 1].out : out_.html.size();
      const bool text = end > piece.out && out_.html[piece.out] != '<';
      if (!text) continue;
      const std::size_t amp =
          source_.substr(piece.in_begin, in - piece.in_begin).rfind('&');
      if (amp != std::string_view::npos) piece.in_begin += amp;
    }
    waiting_.clear();
  }

  // The block's first character: the start of the line that holds its first
  // text, after the markers of the containers it lies in (every block
  // quote's ">", and a list item's marker while nothing of the item has been
  // written yet) and the blanks around them; never past its first text.
  std::size_t block_start(std::size_t text) const {
    std::size_t pos = text;
    while (pos > body_ && source_[pos - 1] != '\n' && source_[pos - 1] != '\r') --pos;
    std::size_t quotes = 0;
    std::size_t items = 0;
    for (const Container& container : containers_) {
      quotes += container.quote ? 1 : 0;
      items += !container.quote && container.fresh ? 1 : 0;
    }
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
  MarkdownRendering& out_;
  std::vector<Container> containers_;
  std::vector<std::size_t> waiting_;  // made pieces whose source stretch is still open
  std::size_t read_to_;               // the end of the last source text written
  bool in_tag_ = false;
  bool pending_block_ = false;
  std::size_t block_out_ = 0;
};

void on_output(const MD_CHAR* data, MD_SIZE size, void* user) {
  static_cast<RenderState*>(user)->add(data, size);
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

MarkdownRendering render_markdown(std::string_view source, bool locate, bool mdx) {
  MarkdownRendering rendering;
  rendering.html.reserve(source.size() + source.size() / 4);
  std::size_t skipped = front_matter_length(source);
  // The renderer drops a byte order mark only at the very start.
  if (skipped == 0 && source.starts_with(kByteOrderMark)) skipped = kByteOrderMark.size();
  const std::string_view body = source.substr(skipped);
  RenderState state(source, skipped, locate, rendering);
  const unsigned flags = kParserFlags | (mdx ? MD_FLAG_NOINDENTEDCODEBLOCKS : 0u);
  md_html(body.data(), static_cast<MD_SIZE>(body.size()), on_output, &state, flags, kRendererFlags);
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
      last->copied ? last->in_begin + (span.end - last->out) : std::max(last->in_end, begin);
  return Span{begin, std::min(std::max(end, begin), source.size())};
}

bool has_markdown_extension(std::string_view name) {
  return ends_with_ignoring_case(name, ".md") || ends_with_ignoring_case(name, ".markdown");
}

}  // namespace vs
