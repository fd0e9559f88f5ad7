#include "copycheck/mdx_page.h"

#include <md4c.h>

#include <algorithm>
#include <array>
#include <optional>

#include "copycheck/markdown_page.h"

namespace vs {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// How deeply expressions may nest in template literals and JSX.
constexpr std::size_t kMaxNesting = 200;

// Makes the line that holds only tags an HTML block that ends on that line,
// whatever follows it; the HTML check does not read comments.
constexpr std::string_view kBlockOpener = "<!-- -->";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return is_ascii_letter(c) || c == '$' || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c) || c == '-'; }
bool is_line_end(char c) { return c == '\n' || c == '\r'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return is_blank(c) || is_line_end(c); }

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// Elements HTML never closes: their self-closing form needs no end tag.
bool is_void_element(std::string_view name) {
  static constexpr std::array<std::string_view, 13> kVoid = {
      "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
      "track", "wbr"};
  return std::find(kVoid.begin(), kVoid.end(), name) != kVoid.end();
}

// The code spans, fenced code and fence info strings of the page as md4c
// finds them: there "{" and "<" are text.
struct CodeFinder {
  std::string_view source;
  std::vector<Span> spans;

  void add(const MD_CHAR* text, MD_SIZE size) {
    const auto* begin = source.data();
    if (text == nullptr || text < begin || text >= begin + source.size()) return;
    const auto at = static_cast<std::size_t>(text - begin);
    spans.push_back(Span{at, at + size});
  }
};

int on_code_block(MD_BLOCKTYPE type, void* detail, void* user) {
  if (type == MD_BLOCK_CODE) {
    const auto* code = static_cast<const MD_BLOCK_CODE_DETAIL*>(detail);
    static_cast<CodeFinder*>(user)->add(code->info.text, code->info.size);
  }
  return 0;
}

int on_code_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
  if (type == MD_TEXT_CODE) static_cast<CodeFinder*>(user)->add(text, size);
  return 0;
}

int on_other_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int on_span(MD_SPANTYPE, void*, void*) { return 0; }

std::vector<Span> find_code(std::string_view source, std::size_t body) {
  CodeFinder finder{source, {}};
  MD_PARSER parser{};
  parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOINDENTEDCODEBLOCKS | MD_FLAG_NOHTML;
  parser.enter_block = on_code_block;
  parser.leave_block = on_other_block;
  parser.enter_span = on_span;
  parser.leave_span = on_span;
  parser.text = on_code_text;
  const std::string_view text = source.substr(body);
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &finder);
  std::sort(finder.spans.begin(), finder.spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  return finder.spans;
}

// A JSX tag as read: where it stands, its name and what kind it is, and the
// attribute expressions in it (spreads and values).
struct Tag {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view name;  // "" for a fragment
  bool closing = false;
  bool self_closing = false;
  struct Expression {
    Span span;
    bool value = false;  // an attribute's value (else a spread)
  };
  std::vector<Expression> expressions;

  // An element HTML knows by this name: a lower-case letter, then letters,
  // digits and "-".
  bool is_html() const {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return is_ascii_letter(c) || is_digit(c) || c == '-'; });
  }
};

struct OpenElement {
  std::string_view name;
  std::size_t begin = 0;
};

// Reads the page left to right: text is copied, JavaScript and component
// tags dropped, lower-case tags kept. The line being read is held apart
// until its end, when it is known whether it holds only tags and
// expressions.
class MdxReader {
 public:
  explicit MdxReader(std::string_view source) : source_(source) {}

  // The Markdown, or the offset and reason of the first error.
  bool run(MdxMarkdown& out);
  std::size_t error_at() const { return error_at_; }
  std::string_view error() const { return error_; }

 private:
  // --- JavaScript ---------------------------------------------------------

  // Records the first error; returns kNone for the scanners to pass on.
  std::size_t fail(std::size_t at, std::string_view reason) {
    if (error_.empty()) {
      error_at_ = at;
      error_ = reason;
    }
    return kNone;
  }

  // Past the string, template literal or comment at `pos`; `pos` itself
  // when none starts there; kNone on an error.
  std::size_t skip_token(std::size_t pos) {
    const char c = source_[pos];
    const char next = pos + 1 < source_.size() ? source_[pos + 1] : '\0';
    if (c == '"' || c == '\'') return skip_string(pos);
    if (c == '`') return skip_template(pos);
    if (c == '<' && starts_element_in_script(pos)) return skip_element(pos);
    if (c == '/' && next == '/') {
      while (pos < source_.size() && !is_line_end(source_[pos])) ++pos;
      return pos;
    }
    if (c == '/' && next == '*') {
      const std::size_t close = source_.find("*/", pos + 2);
      if (close == kNone) return fail(pos, "MDX comment is not closed");
      return close + 2;
    }
    return pos;
  }

  std::size_t skip_string(std::size_t open) {
    for (std::size_t i = open + 1; i < source_.size(); ++i) {
      if (source_[i] == '\\') {
        ++i;
      } else if (source_[i] == source_[open]) {
        return i + 1;
      } else if (is_line_end(source_[i])) {
        break;
      }
    }
    return fail(open, "MDX string is not closed");
  }

  std::size_t skip_template(std::size_t open) {
    std::size_t i = open + 1;
    while (i < source_.size()) {
      const char c = source_[i];
      if (c == '\\') {
        i += 2;
      } else if (c == '`') {
        return i + 1;
      } else if (c == '$' && i + 1 < source_.size() && source_[i + 1] == '{') {
        i = skip_braces(i + 1);
        if (i == kNone) return kNone;
      } else {
        ++i;
      }
    }
    return fail(open, "MDX template literal is not closed");
  }

  // Whether the "<" at `pos` in JavaScript opens a JSX element: a name
  // start or ">" follows, and an operator or opening bracket (not a value,
  // which would make it a comparison) stands before it.
  bool starts_element_in_script(std::size_t pos) const {
    const char next = at(pos + 1);
    if (!is_name_start(next) && next != '>') return false;
    std::size_t before = pos;
    while (before > 0 && is_space(source_[before - 1])) --before;
    if (before == 0) return false;
    if (std::string_view("({[,;:?=&|!>").find(source_[before - 1]) != std::string_view::npos) {
      return true;
    }
    return before >= 6 && source_.substr(before - 6, 6) == "return";
  }

  // Past the JSX element at `open` inside JavaScript: its tags and its
  // children, whose text is not JavaScript (a quote there is text).
  std::size_t skip_element(std::size_t open) {
    std::size_t depth = 0;
    std::size_t pos = open;
    do {
      if (pos >= source_.size()) return fail(open, "MDX tag is not closed");
      const char next = at(pos + 1);
      if (source_[pos] == '<' && (is_name_start(next) || next == '/' || next == '>')) {
        const std::optional<Tag> tag = read_tag(pos);
        if (!tag) return kNone;
        if (tag->closing && depth > 0) --depth;
        if (!tag->closing && !tag->self_closing) ++depth;
        pos = tag->end;
      } else if (source_[pos] == '{') {
        pos = skip_braces(pos);
        if (pos == kNone) return kNone;
      } else {
        ++pos;
      }
    } while (depth > 0);
    return pos;
  }

  // The first offset from `pos` outside strings, template literals and
  // comments at which `stop` (given the character there) is true; the end
  // of the page when there is none, kNone on an error.
  template <typename Stop>
  std::size_t find_in_script(std::size_t pos, Stop stop) {
    while (pos < source_.size()) {
      const std::size_t next = skip_token(pos);
      if (next == kNone) return kNone;
      if (next != pos) {
        pos = next;
        continue;
      }
      if (stop(pos)) return pos;
      ++pos;
    }
    return pos;
  }

  // Past the "}" that closes the "{" at `open`. Every nesting of the
  // scanners (template literals, elements and their attributes) goes
  // through here, so this bound keeps the stack small on any page.
  std::size_t skip_braces(std::size_t open) {
    if (nesting_ == kMaxNesting) return fail(open, "MDX expressions are nested too deeply");
    ++nesting_;
    std::size_t depth = 0;
    const std::size_t close = find_in_script(open, [&](std::size_t pos) {
      if (source_[pos] == '{') ++depth;
      return source_[pos] == '}' && --depth == 0;
    });
    --nesting_;
    if (close == kNone) return kNone;
    if (close == source_.size()) return fail(open, "MDX expression is not closed");
    return close + 1;
  }

  // Whether an import or export statement starts at `pos`.
  bool at_statement(std::size_t pos) const {
    for (const std::string_view keyword : {std::string_view("import"), std::string_view("export")}) {
      const std::size_t after = pos + keyword.size();
      if (source_.substr(pos, keyword.size()) == keyword && after < source_.size() &&
          is_blank(source_[after])) {
        return true;
      }
    }
    return false;
  }

  // Whether the line after the line end at `pos` is blank (or there is none).
  bool blank_line_follows(std::size_t pos) const {
    if (source_[pos] == '\r' && pos + 1 < source_.size() && source_[pos + 1] == '\n') ++pos;
    for (++pos; pos < source_.size() && !is_line_end(source_[pos]); ++pos) {
      if (!is_blank(source_[pos])) return false;
    }
    return true;
  }

  // The end of the statement at `start`: the first line end at bracket
  // depth 0 that a blank line follows, or the end of the page.
  std::size_t skip_statement(std::size_t start) {
    std::size_t depth = 0;
    const std::size_t end = find_in_script(start, [&](std::size_t pos) {
      const char c = source_[pos];
      if (c == '{' || c == '(' || c == '[') ++depth;
      if ((c == '}' || c == ')' || c == ']') && depth > 0) --depth;
      return is_line_end(c) && depth == 0 && blank_line_follows(pos);
    });
    if (end == source_.size() && depth > 0) return fail(start, "MDX import or export is not closed");
    return end;
  }

  // --- JSX tags -----------------------------------------------------------

  std::size_t skip_spaces(std::size_t pos) const {
    while (pos < source_.size() && is_space(source_[pos])) ++pos;
    return pos;
  }

  // A name with its member (".") and namespace (":") parts.
  std::size_t skip_name(std::size_t pos) const {
    if (pos >= source_.size() || !is_name_start(source_[pos])) return pos;
    while (pos < source_.size()) {
      while (pos < source_.size() && is_name_char(source_[pos])) ++pos;
      if (pos + 1 < source_.size() && (source_[pos] == '.' || source_[pos] == ':') &&
          is_name_start(source_[pos + 1])) {
        ++pos;
        continue;
      }
      break;
    }
    return pos;
  }

  char at(std::size_t pos) const { return pos < source_.size() ? source_[pos] : '\0'; }

  // The tag at `begin` ("<" followed by a name start, "/" or ">").
  std::optional<Tag> read_tag(std::size_t begin) {
    Tag tag;
    tag.begin = begin;
    std::size_t pos = begin + 1;
    if (at(pos) == '/') {
      tag.closing = true;
      pos = skip_spaces(pos + 1);
    }
    const std::size_t name_end = skip_name(pos);
    tag.name = source_.substr(pos, name_end - pos);
    pos = skip_spaces(name_end);
    if (!read_attributes(tag, pos)) return std::nullopt;
    return tag;
  }

  bool read_attributes(Tag& tag, std::size_t pos) {
    while (true) {
      pos = skip_spaces(pos);
      const char c = at(pos);
      if (c == '>') {
        tag.end = pos + 1;
        return true;
      }
      if (c == '/' && !tag.closing) {
        pos = skip_spaces(pos + 1);
        if (at(pos) != '>') break;
        tag.self_closing = true;
        tag.end = pos + 1;
        return true;
      }
      if (tag.closing || tag.name.empty()) break;
      if (c == '{') {
        const std::size_t end = skip_braces(pos);
        if (end == kNone) return false;
        tag.expressions.push_back(Tag::Expression{Span{pos, end}, false});
        pos = end;
        continue;
      }
      const std::size_t name_end = skip_name(pos);
      if (name_end == pos) break;
      pos = skip_spaces(name_end);
      if (at(pos) != '=') continue;
      pos = skip_spaces(pos + 1);
      if (at(pos) == '"' || at(pos) == '\'') {
        const std::size_t close = source_.find(at(pos), pos + 1);
        if (close == kNone) break;
        pos = close + 1;
      } else if (at(pos) == '{') {
        const std::size_t end = skip_braces(pos);
        if (end == kNone) return false;
        tag.expressions.push_back(Tag::Expression{Span{pos, end}, true});
        pos = end;
      } else {
        break;
      }
    }
    fail(tag.begin, "MDX tag is not valid JSX");
    return false;
  }

  // Opens or closes the element of `tag`.
  bool track(const Tag& tag) {
    if (tag.self_closing) return true;
    if (!tag.closing) {
      open_.push_back(OpenElement{tag.name, tag.begin});
      return true;
    }
    if (open_.empty()) {
      fail(tag.begin, "MDX closing tag has no opening tag");
      return false;
    }
    if (open_.back().name != tag.name) {
      fail(tag.begin, "MDX closing tag does not match the open tag");
      return false;
    }
    open_.pop_back();
    return true;
  }

  // --- output -------------------------------------------------------------

  struct Piece {
    std::size_t out = 0;  // in the line being read
    Span in;
    bool copied = true;
  };

  // Adjacent copies share one piece, so the map stays small; the line's
  // first kept HTML starts a piece of its own, where end_line may put the
  // block opener.
  void copy(std::size_t begin, std::size_t end) {
    if (end <= begin) return;
    const bool joins = !line_pieces_.empty() && line_pieces_.back().copied &&
                       line_pieces_.back().in.end == begin && !(html_at_ && *html_at_ == line_pieces_.size());
    if (joins) {
      line_pieces_.back().in.end = end;
      line_.append(source_.substr(begin, end - begin));
      return;
    }
    line_pieces_.push_back(Piece{line_.size(), Span{begin, end}, true});
    line_.append(source_.substr(begin, end - begin));
  }

  void make(std::string_view text, Span in) {
    line_pieces_.push_back(Piece{line_.size(), in, false});
    line_.append(text);
  }

  void drop(std::size_t begin, std::size_t end) {
    if (end > begin) dropped_.push_back(Span{begin, end});
  }

  // Copies source[begin, end) with every line end made a space.
  void copy_on_one_line(std::size_t begin, std::size_t end) {
    std::size_t from = begin;
    for (std::size_t i = begin; i < end; ++i) {
      if (!is_line_end(source_[i])) continue;
      copy(from, i);
      make(" ", Span{i, i + 1});
      from = i + 1;
    }
    copy(from, end);
  }

  void write_tag(const Tag& tag) {
    has_tags_ = true;
    if (!tag.is_html()) {
      drop(tag.begin, tag.end);
      return;
    }
    if (!html_at_) html_at_ = line_pieces_.size();
    if (tag.closing) {
      make("</" + std::string(tag.name) + ">", Span{tag.begin, tag.end});
      return;
    }
    std::size_t from = tag.begin;
    for (const Tag::Expression& expression : tag.expressions) {
      copy_on_one_line(from, expression.span.begin);
      if (expression.value) make("\"\"", expression.span);
      if (!expression.value) drop(expression.span.begin, expression.span.end);
      from = expression.span.end;
    }
    copy_on_one_line(from, tag.end);
    if (tag.self_closing && !is_void_element(tag.name)) {
      make("</" + std::string(tag.name) + ">", Span{tag.end, tag.end});
    }
  }

  // Ends the line being read: a line of only tags and expressions that
  // keeps HTML opens an HTML block of its own.
  void end_line(MdxMarkdown& out) {
    const bool only_tags = has_tags_ && !has_text_;
    std::size_t shift = 0;
    for (std::size_t i = 0; i < line_pieces_.size(); ++i) {
      const Piece& piece = line_pieces_[i];
      if (only_tags && html_at_ && *html_at_ == i) {
        out.map.made(out.text.size() + piece.out, piece.in.begin, piece.in.begin);
        shift = kBlockOpener.size();
      }
      if (piece.copied) {
        out.map.copied(out.text.size() + piece.out + shift, piece.in.begin);
      } else {
        out.map.made(out.text.size() + piece.out + shift, piece.in.begin, piece.in.end);
      }
    }
    if (only_tags && html_at_) {
      line_.insert(line_pieces_[*html_at_].out, kBlockOpener);
    }
    out.text += line_;
    previous_blank_ = line_.find_first_not_of(" \t\r\n") == std::string::npos;
    line_.clear();
    line_pieces_.clear();
    has_tags_ = false;
    has_text_ = false;
    html_at_.reset();
  }

  // The code span or fence that holds `pos`, if any.
  const Span* code_at(std::size_t pos) {
    while (next_code_ < code_.size() && code_[next_code_].end <= pos) ++next_code_;
    if (next_code_ < code_.size() && code_[next_code_].begin <= pos) return &code_[next_code_];
    return nullptr;
  }

  // Reads one construct or character at `pos`; returns where reading goes
  // on, kNone on an error.
  std::size_t step(std::size_t pos, bool line_start, MdxMarkdown& out);

  std::string_view source_;
  std::vector<Span> code_;
  std::size_t next_code_ = 0;
  std::vector<OpenElement> open_;
  std::vector<Span> dropped_;
  std::string line_;
  std::vector<Piece> line_pieces_;
  std::optional<std::size_t> html_at_;  // the line's first piece of kept HTML
  bool has_tags_ = false;
  bool has_text_ = false;
  bool previous_blank_ = true;
  std::size_t nesting_ = 0;
  std::size_t error_at_ = 0;
  std::string error_;
};

std::size_t MdxReader::step(std::size_t pos, bool line_start, MdxMarkdown& out) {
  const char c = source_[pos];
  if (is_line_end(c)) {
    const std::size_t end = c == '\r' && at(pos + 1) == '\n' ? pos + 2 : pos + 1;
    copy(pos, end);
    end_line(out);
    return end;
  }
  if (const Span* code = code_at(pos)) {
    std::size_t end = pos;
    while (end < code->end && !is_line_end(source_[end])) ++end;
    copy(pos, end);
    has_text_ = true;
    return end;
  }
  if (line_start && previous_blank_ && at_statement(pos)) {
    const std::size_t end = skip_statement(pos);
    if (end == kNone) return kNone;
    drop(pos, end);
    has_tags_ = true;
    return end;
  }
  if (c == '\\' && is_ascii_punctuation(at(pos + 1))) {
    copy(pos, pos + 2);
    has_text_ = true;
    return pos + 2;
  }
  if (c == '{') {
    const std::size_t end = skip_braces(pos);
    if (end == kNone) return kNone;
    drop(pos, end);
    has_tags_ = true;
    return end;
  }
  if (c == '<' && at(pos + 1) == '!') {
    return fail(pos, "MDX has no HTML comments: write {/* ... */}");
  }
  if (c == '<' && (is_name_start(at(pos + 1)) || at(pos + 1) == '/' || at(pos + 1) == '>')) {
    const std::optional<Tag> tag = read_tag(pos);
    if (!tag || !track(*tag)) return kNone;
    write_tag(*tag);
    return tag->end;
  }
  copy(pos, pos + 1);
  if (!is_blank(c)) has_text_ = true;
  return pos + 1;
}

bool MdxReader::run(MdxMarkdown& out) {
  std::size_t body = front_matter_length(source_);
  if (body == 0 && source_.starts_with("\xEF\xBB\xBF")) body = 3;
  code_ = find_code(source_, body);
  out.map.copied(0, 0);
  out.text.assign(source_.substr(0, body));
  std::size_t pos = body;
  bool line_start = true;
  while (pos < source_.size()) {
    const std::size_t next = step(pos, line_start, out);
    if (next == kNone) return false;
    line_start = is_line_end(source_[next - 1]);
    pos = next;
  }
  end_line(out);
  if (!open_.empty()) {
    const std::string name = open_.back().name.empty() ? "<>" : "<" + std::string(open_.back().name) + ">";
    error_ = "MDX tag " + name + " is not closed";
    error_at_ = open_.back().begin;
    return false;
  }
  out.dropped = std::move(dropped_);
  return true;
}

}  // namespace

Span MdxMarkdown::to_source(Span span, bool block) const {
  const auto start = [&](std::size_t at) {
    return at < text.size() ? map.source_of(at).begin : source.size();
  };
  std::size_t begin = start(span.begin);
  std::size_t end = span.end > span.begin ? map.source_of(span.end - 1).end : begin;
  if (span.end > text.size()) end = source.size();
  while (block) {
    std::size_t before = begin;
    while (before > 0 && is_blank(source[before - 1])) --before;
    const auto after = std::lower_bound(dropped.begin(), dropped.end(), before,
                                        [](const Span& s, std::size_t at) { return s.end < at; });
    if (after == dropped.end() || after->end != before) break;
    begin = after->begin;
  }
  return Span{begin, std::max(begin, end)};
}

Result<MdxMarkdown> read_mdx(std::string_view source, SourcePosition* failed_at) {
  MdxMarkdown markdown;
  markdown.source = source;
  MdxReader reader(source);
  if (reader.run(markdown)) return markdown;
  const SourcePosition place =
      PageLocator(source).range_of(Span{reader.error_at(), reader.error_at()}).start;
  if (failed_at) *failed_at = place;
  return Failure{std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
                 std::string(reader.error())};
}

bool has_mdx_extension(std::string_view name) {
  constexpr std::string_view kMdx = ".mdx";
  if (name.size() <= kMdx.size()) return false;
  const std::string_view tail = name.substr(name.size() - kMdx.size());
  return std::equal(tail.begin(), tail.end(), kMdx.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + ('a' - 'A')) : a) == b;
  });
}

}  // namespace vs
