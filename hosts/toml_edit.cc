/*
 * Adds, updates or removes one table, [member.name], in TOML text and leaves the other statements
 * as they were. A scanner splits the text into statements with byte spans and the values needed
 * for comparison; from these our table is located, and text is cut or inserted at the spans rather
 * than the document being written anew. Offsets hold for one text only, so each step of an update
 * scans again. Forms that cannot be edited by whole lines are refused with a message. A changed
 * text is scanned once more at the end and must hold exactly the table that was meant.
 */
#include "hosts/toml_edit.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/unicode.h"

namespace vs::hosts {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Bounds the recursion of parse_value through array and inline_table: 128 nested arrays are read,
// the 129th opening bracket is refused.
constexpr int kDepthLimit = 128;

// One statement of a TOML file: a table header or a key/value pair, with
// the whole lines it covers (`end` is after its line break, or the end of
// the text).
struct Statement {
  enum class Kind { kTable, kArrayTable, kValue };
  Kind kind = Kind::kValue;
  std::vector<std::string> path;  // the header's keys, or the table's keys plus the key's
  std::size_t begin = 0;
  std::size_t end = 0;
  JsonValue value;  // strings, arrays and inline tables; other values are null
};

// One `key = value`: the key's parts (more than one when dotted) and the value.
struct KeyValue {
  std::vector<std::string> keys;
  JsonValue value;
};

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_scalar_char(char c) { return is_bare_key_char(c) || c == '+' || c == '.' || c == ':'; }

// A scanner for TOML documents: table headers [a.b] and [[a.b]], key/value
// lines with bare, quoted and dotted keys, the four kinds of strings,
// arrays over several lines with comments, inline tables, and other values
// (numbers, booleans, dates) checked for their characters only.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  Result<std::vector<Statement>> scan() {
    std::vector<Statement> statements;
    // The keys of the last header; they are put in front of each key that follows, so `x` under
    // [a.b] has the path a, b, x.
    std::vector<std::string> table;
    while (true) {
      skip_spaces();
      if (at_end()) break;
      if (take_line_end()) continue;
      if (peek() == '#') {
        if (Status done = end_of_line(); !done) return done.failure();
        continue;
      }
      Statement statement;
      statement.begin = line_begin();
      if (peek() == '[') {
        const bool array = peek(1) == '[';
        i_ += array ? 2 : 1;
        skip_spaces();
        Result<std::vector<std::string>> keys = key_path();
        if (!keys) return keys.failure();
        skip_spaces();
        if (peek() != ']' || (array && peek(1) != ']')) return fail("expected ]");
        i_ += array ? 2 : 1;
        statement.kind = array ? Statement::Kind::kArrayTable : Statement::Kind::kTable;
        statement.path = *keys;
        table = *keys;
      } else {
        Result<KeyValue> pair = key_value(0);
        if (!pair) return pair.failure();
        statement.path = table;
        statement.path.insert(statement.path.end(), pair->keys.begin(), pair->keys.end());
        statement.value = std::move(pair->value);
      }
      if (Status done = end_of_line(); !done) return done.failure();
      statement.end = i_;
      statements.push_back(std::move(statement));
    }
    return statements;
  }

 private:
  Failure fail(std::string_view what) const {
    // Positions are worked out only when something fails, by counting line feeds up to i_. The
    // column is in bytes from 1: with i_ = 10 in "a = 1\nb = ?", start is 6 and the result is 2:5.
    std::size_t line = 1;
    std::size_t start = 0;
    for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) {
      if (s_[k] == '\n') {
        ++line;
        start = k + 1;
      }
    }
    return Failure{located(line, i_ - start + 1, what)};
  }

  bool at_end() const { return i_ >= s_.size(); }
  // Past the end this gives '\0', so lookahead needs no length check. A zero byte in the text
  // looks the same, which is why the string and comment loops ask at_end() as well.
  char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  std::size_t line_begin() const {
    const std::size_t feed = i_ == 0 ? std::string_view::npos : s_.rfind('\n', i_ - 1);
    return feed == std::string_view::npos ? 0 : feed + 1;
  }
  void skip_spaces() {
    while (peek() == ' ' || peek() == '\t') ++i_;
  }
  bool take_line_end() {
    if (peek() == '\n') {
      ++i_;
      return true;
    }
    // CR counts only as part of CR LF. A lone one outside a comment is left unread, and
    // end_of_line then fails on it.
    if (peek() == '\r' && peek(1) == '\n') {
      i_ += 2;
      return true;
    }
    return false;
  }
  void skip_comment() {
    if (peek() != '#') return;
    while (!at_end() && peek() != '\n' && !(peek() == '\r' && peek(1) == '\n')) ++i_;
  }
  // Spaces, a comment, then the line break or the end of the text.
  Status end_of_line() {
    skip_spaces();
    skip_comment();
    if (at_end() || take_line_end()) return {};
    return fail("expected the end of the line");
  }
  // White space, line breaks and comments, as allowed inside arrays.
  void skip_blank_lines() {
    while (true) {
      skip_spaces();
      skip_comment();
      if (!take_line_end()) return;
    }
  }

  Result<std::vector<std::string>> key_path() {
    std::vector<std::string> keys;
    while (true) {
      Result<std::string> key = key_part();
      if (!key) return key.failure();
      keys.push_back(std::move(*key));
      skip_spaces();
      if (peek() != '.') return keys;
      ++i_;
      skip_spaces();
    }
  }

  Result<std::string> key_part() {
    if (peek() == '"') return basic_string(false);
    if (peek() == '\'') return literal_string(false);
    const std::size_t start = i_;
    while (is_bare_key_char(peek())) ++i_;
    if (i_ == start) return fail("expected a key");
    return std::string(s_.substr(start, i_ - start));
  }

  Result<JsonValue> parse_value(int depth) {
    if (depth >= kDepthLimit) return fail("nesting too deep");
    // Three equal quotes open a multi-line string; two followed by something else are an empty
    // string. For other characters the flag goes unused.
    const bool triple_quote = peek(1) == peek() && peek(2) == peek();
    if (peek() == '"') {
      Result<std::string> text = basic_string(triple_quote);
      if (!text) return text.failure();
      return JsonValue(std::move(*text));
    }
    if (peek() == '\'') {
      Result<std::string> text = literal_string(triple_quote);
      if (!text) return text.failure();
      return JsonValue(std::move(*text));
    }
    if (peek() == '[') return array(depth);
    if (peek() == '{') return inline_table(depth);
    return scalar();
  }

  // A number, boolean, date or time: its characters only, a date and a
  // time may be joined by one space.
  Result<JsonValue> scalar() {
    const std::size_t start = i_;
    while (is_scalar_char(peek())) ++i_;
    const std::string_view token = s_.substr(start, i_ - start);
    // A date followed by a time, as in 1979-05-27 07:32:00: the first run of characters stops at
    // the space with ten of them, and the space is taken only when a digit follows, so `1979-05-27
    // # note` ends at the date.
    const bool date = token.size() == 10 && token[4] == '-' && token[7] == '-';
    if (date && peek() == ' ' && peek(1) >= '0' && peek(1) <= '9') {
      ++i_;
      while (is_scalar_char(peek())) ++i_;
    }
    const char first = token.empty() ? '\0' : token.front();
    const bool word = token == "true" || token == "false" || token == "inf" || token == "nan";
    if (!word && !(first >= '0' && first <= '9') && first != '+' && first != '-') {
      // Going back to the start makes the message point at the value's first character. The sign
      // test above lets +inf and -nan through without listing them as words.
      i_ = start;
      return fail("expected a value");
    }
    return JsonValue();
  }

  // The items of an array or inline table, from its opening bracket to its
  // closing one: `add_item` reads one item into `into`; items are separated
  // by commas, and a comma may follow the last.
  template <typename AddItem>
  Result<JsonValue> bracketed(JsonValue into, char close, std::string_view expected,
                              AddItem add_item) {
    ++i_;
    while (true) {
      skip_blank_lines();
      // Testing for the closing bracket before each item covers both the empty list and a comma
      // after the last item; `[,]` still fails, since add_item finds no value at the comma.
      if (peek() == close) break;
      if (Status added = add_item(into); !added) return added.failure();
      skip_blank_lines();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() != close) return fail(expected);
      break;
    }
    ++i_;
    return into;
  }

  Result<JsonValue> array(int depth) {
    return bracketed(JsonValue::array(), ']', "expected , or ]",
                     [&](JsonValue& items) -> Status {
                       Result<JsonValue> item = parse_value(depth + 1);
                       if (!item) return item.failure();
                       items.push_back(std::move(*item));
                       return {};
                     });
  }

  Result<JsonValue> inline_table(int depth) {
    return bracketed(JsonValue::object(), '}', "expected , or }",
                     [&](JsonValue& table) -> Status {
                       Result<KeyValue> pair = key_value(depth + 1);
                       if (!pair) return pair.failure();
                       // Walks to the object that takes the last key, creating levels on the way:
                       // `a.b = "x"` inside the braces gives {"a": {"b": "x"}}, the same shape a
                       // sub-table would give.
                       JsonValue* at = &table;
                       for (std::size_t k = 0; k + 1 < pair->keys.size(); ++k) {
                         at = &(*at)[pair->keys[k]];
                       }
                       (*at)[pair->keys.back()] = std::move(pair->value);
                       return {};
                     });
  }

  // `key = value`, the key possibly dotted; a top-level statement's value
  // is read at depth 0, an inline table's one level below the table's.
  Result<KeyValue> key_value(int depth) {
    Result<std::vector<std::string>> keys = key_path();
    if (!keys) return keys.failure();
    skip_spaces();
    if (peek() != '=') return fail("expected =");
    ++i_;
    skip_spaces();
    Result<JsonValue> value = parse_value(depth);
    if (!value) return value.failure();
    return KeyValue{std::move(*keys), std::move(*value)};
  }

  Result<std::string> literal_string(bool multi) {
    i_ += multi ? 3 : 1;
    if (multi) take_line_end();
    const std::string_view close = multi ? "'''" : "'";
    const std::size_t start = i_;
    while (true) {
      if (at_end()) return fail("unterminated string");
      if (!multi && (peek() == '\n' || peek() == '\r')) return fail("line break in a string");
      if (s_.substr(i_, close.size()) == close) break;
      ++i_;
    }
    // Up to two more quotes right before the closing ones belong to the text.
    while (multi && peek(3) == '\'') ++i_;
    // With '''a''''' the loop above steps twice, leaving i_ at the last three of the five quotes,
    // so the slice is a''. Literal strings have no escapes, hence the plain copy.
    std::string text(s_.substr(start, i_ - start));
    i_ += close.size();
    return text;
  }

  Result<std::string> basic_string(bool multi) {
    i_ += multi ? 3 : 1;
    if (multi) take_line_end();
    std::string text;
    while (true) {
      if (at_end()) return fail("unterminated string");
      const char c = peek();
      if (multi && c == '"' && peek(1) == '"' && peek(2) == '"') {
        // Same rule as in literal_string: surplus quotes are text, and the last three of the run
        // close the string.
        while (peek(3) == '"') {
          text += '"';
          ++i_;
        }
        i_ += 3;
        return text;
      }
      if (!multi && c == '"') {
        ++i_;
        return text;
      }
      if (!multi && (c == '\n' || c == '\r')) return fail("line break in a string");
      if (c != '\\') {
        text += c;
        ++i_;
        continue;
      }
      if (Status escaped = escape(text, multi); !escaped) return escaped.failure();
    }
  }

  // Called with i_ on the backslash; on success i_ is behind the whole sequence. `simple` and
  // `meaning` are parallel: a letter's index in one is the index of its character in the other, so
  // both must grow together.
  Status escape(std::string& text, bool multi) {
    const char c = peek(1);
    const std::string_view simple = "btnfr\"\\e";
    const std::string_view meaning = "\b\t\n\f\r\"\\\x1b";
    if (const std::size_t k = simple.find(c); k != std::string_view::npos && c != '\0') {
      text += meaning[k];
      i_ += 2;
      return {};
    }
    if (multi && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      // A backslash ending a line drops the line break and the white space after it.
      ++i_;
      skip_spaces();
      if (!take_line_end()) return fail("invalid escape");
      while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++i_;
      return {};
    }
    const std::size_t digits = c == 'u' ? 4 : c == 'U' ? 8 : c == 'x' ? 2 : 0;
    if (digits == 0) return fail("invalid escape");
    std::uint32_t code = 0;
    for (std::size_t k = 0; k < digits; ++k) {
      const char h = peek(2 + k);
      const int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (v < 0) return fail("invalid escape");
      code = code * 16 + static_cast<std::uint32_t>(v);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return fail("invalid escape");
    unicode::append_utf8(text, static_cast<char32_t>(code));
    i_ += 2 + digits;
    return {};
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// ------------------------------------------------------------------ writing

bool is_bare_key(std::string_view key) {
  // The empty test is needed because all_of is true for an empty range, and an empty key must be
  // quoted.
  return !key.empty() && std::all_of(key.begin(), key.end(), is_bare_key_char);
}

std::string toml_key(std::string_view key) {
  return is_bare_key(key) ? std::string(key) : toml_string(key);
}

std::string toml_value(const JsonValue& value) {
  if (value.is_string()) return toml_string(value.get<std::string>());
  if (value.is_array()) {
    std::string text = "[";
    for (std::size_t k = 0; k < value.size(); ++k) text += (k ? ", " : "") + toml_value(value[k]);
    return text + "]";
  }
  if (value.is_object()) {
    if (value.empty()) return "{}";
    std::string text = "{ ";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      text += (first ? "" : ", ") + toml_key(it.key()) + " = " + toml_value(it.value());
      first = false;
    }
    return text + " }";
  }
  // Numbers and booleans reach this line, as their JSON spelling is also TOML. A null comes out as
  // the word null, which scalar() does not take, so the edited text then fails its next scan.
  return to_compact_json(value);
}

// Our table's lines: the header, `command` first, then the other members.
std::vector<std::string> table_lines(const EntryChange& change) {
  // change.entry must be set: edit_body comes here only after testing it. For {"args": ["x"],
  // "command": "y"} the lines are the header, command = 'y' and args = ['x'], whatever the order
  // of the members.
  std::vector<std::string> lines{"[" + toml_key(change.member) + "." + toml_key(change.name) + "]"};
  if (const JsonValue* command = find_member(*change.entry, "command")) {
    lines.push_back("command = " + toml_value(*command));
  }
  for (auto it = change.entry->begin(); it != change.entry->end(); ++it) {
    if (it.key() != "command") lines.push_back(toml_key(it.key()) + " = " + toml_value(it.value()));
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines, std::string_view eol, bool final_eol) {
  std::string text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    text += lines[k];
    if (k + 1 < lines.size() || final_eol) text += eol;
  }
  return text;
}

// ------------------------------------------------------------------ our table

bool starts_with(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Where our table stands: its spans (the header's first), and what it holds.
struct OurTable {
  // One for each header: [member.name] and its sub-tables get their own, as other tables may stand
  // between them.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  JsonValue value;
};

Result<std::optional<OurTable>> find_our_table(const std::vector<Statement>& statements,
                                               const EntryChange& change) {
  const std::vector<std::string> member{std::string(change.member)};
  const std::vector<std::string> ours{std::string(change.member), std::string(change.name)};
  const std::string shown = toml_key(change.member) + "." + toml_key(change.name);
  std::optional<OurTable> table;
  bool inside = false;
  for (const Statement& statement : statements) {
    if (statement.kind != Statement::Kind::kValue) {
      // Set by each header and kept for the values below it. Once it is true, table is set as
      // well, because a first header of ours that is not [member.name] itself returns a failure
      // below.
      inside = starts_with(statement.path, ours);
      if (statement.kind == Statement::Kind::kArrayTable && (inside || statement.path == member)) {
        return Failure{"[[" + toml_key(change.member) + (inside ? "." + toml_key(change.name) : "") +
                       "]] is an array of tables; change it by hand"};
      }
      if (!inside) continue;
      if (statement.path == ours && table) return Failure{"[" + shown + "] appears twice"};
      if (!table) {
        if (statement.path != ours) {
          return Failure{"a sub-table of " + shown + " comes before [" + shown + "]; change it by hand"};
        }
        table = OurTable{{}, JsonValue::object()};
      }
      JsonValue* at = &table->value;
      // Keys 0 and 1 are the member and the name, so [member.name.env] goes to value["env"]. A
      // header with nothing under it still counts as an empty object.
      for (std::size_t k = 2; k < statement.path.size(); ++k) at = &(*at)[statement.path[k]];
      if (at->is_null()) *at = JsonValue::object();
      table->spans.emplace_back(statement.begin, statement.end);
      continue;
    }
    if (statement.path == member) {
      return Failure{toml_key(change.member) + " is not a table of its own (an inline table or a value); change it by hand"};
    }
    if (!starts_with(statement.path, ours)) continue;
    // Under [member] alone, `name.command = "x"` or `name = { ... }` has a path within ours with
    // no header of ours open; there is no table with lines of its own to work on, so it is
    // refused.
    if (!inside) {
      return Failure{shown + " is defined with dotted keys or an inline table; change it by hand"};
    }
    JsonValue* at = &table->value;
    for (std::size_t k = 2; k < statement.path.size(); ++k) at = &(*at)[statement.path[k]];
    *at = statement.value;
    // The span grows to the last value read, so comments and blank lines between two values belong
    // to it, while a comment after the last value does not.
    table->spans.back().second = statement.end;
  }
  return table;
}

Result<std::optional<OurTable>> read_our_table(std::string_view body, const EntryChange& change) {
  Result<std::vector<Statement>> statements = Scanner(body).scan();
  if (!statements) return statements.failure();
  return find_our_table(*statements, change);
}

bool ends_with_line_end(std::string_view text) { return !text.empty() && text.back() == '\n'; }

// The splices that take one span of our table out: with the blank line
// before it, and, when it ended the text without a line break, with the
// line break before it, so the text ends as it did before the table came.
Splice removal(std::string_view body, std::pair<std::size_t, std::size_t> span) {
  auto [from, to] = span;
  const bool at_end_without_break = to == body.size() && !ends_with_line_end(body);
  if (from > 0) {
    // Starts at from - 2 to step over the line break just before the span, so previous is the
    // start of the line above. In "a = 1\n\n[m.n]\n" from is 7, the feed found is at 5, and the
    // line at 6 is blank, so the cut starts at 6.
    const std::size_t feed = from >= 2 ? body.rfind('\n', from - 2) : std::string_view::npos;
    const std::size_t previous = feed == std::string_view::npos ? 0 : feed + 1;
    const std::string_view line = body.substr(previous, from - previous);
    if (std::all_of(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; })) {
      from = previous;
    }
  }
  // Undoes the case where edit_body added to a text without a final line break: "a = 1" became "a
  // = 1\n\n[m.n]...", the blank line above took from to 6, and this takes it to 5, leaving "a =
  // 1".
  if (at_end_without_break && from > 0 && body[from - 1] == '\n') {
    from -= from >= 2 && body[from - 2] == '\r' ? 2 : 1;
  }
  return {from, to - from, ""};
}

// `path` from its `from`th key on, as a TOML key (dotted when longer).
std::string key_text(const std::vector<std::string>& path, std::size_t from) {
  std::string text;
  for (std::size_t k = from; k < path.size(); ++k) text += (k > from ? "." : "") + toml_key(path[k]);
  return text;
}

// The line break that ends a statement's lines ("" at the end of the text).
std::string_view line_break_of(std::string_view lines) {
  if (lines.ends_with("\r\n")) return "\r\n";
  return lines.ends_with('\n') ? "\n" : "";
}

// Makes one step inside our table: the statement that holds the member is
// rewritten or taken out; a member not there yet is added as the last line
// of the table it belongs in ([<member>.<name>], or its env sub-table when
// the file has one).
Result<std::string> make_step(std::string_view body, const EntryChange& change, const OwnedStep& step) {
  Result<std::vector<Statement>> statements = Scanner(body).scan();
  if (!statements) return statements.failure();
  const std::vector<std::string> ours{std::string(change.member), std::string(change.name)};
  std::vector<std::string> full = ours;
  full.insert(full.end(), step.path.begin(), step.path.end());
  // For a step on env.A the parent is member, name, env; for a step of one key it is our table
  // itself.
  const std::vector<std::string> parent(full.begin(), full.end() - 1);
  std::vector<std::string> table;
  std::optional<std::size_t> parent_table_end;
  std::optional<std::size_t> our_table_end;
  const Statement* exact = nullptr;
  std::size_t exact_depth = 0;
  const Statement* holder = nullptr;  // an inline table holding the member
  std::size_t holder_depth = 0;
  for (const Statement& statement : *statements) {
    // table holds the header the loop is under, so each end below moves on to the last statement
    // of its table. our_table_end leaves sub-tables out: a line put after one of them would belong
    // to the sub-table.
    if (statement.kind != Statement::Kind::kValue) table = statement.path;
    if (table == parent && parent != ours) parent_table_end = statement.end;
    if (table == ours) our_table_end = statement.end;
    if (statement.kind != Statement::Kind::kValue) continue;
    if (statement.path == full) {
      exact = &statement;
      // The depth says how many keys the header already supplies, so they are not repeated when
      // the line is rewritten: under [m.n] it is 2 and the key stays env.A, under [m.n.env] it is
      // 3 and the key stays A.
      exact_depth = table.size();
    } else if (step.path.size() == 2 && statement.path == parent) {
      holder = &statement;
      holder_depth = table.size();
    }
  }
  auto rewrite = [&](const Statement& statement, std::size_t depth, const std::optional<JsonValue>& value) {
    const std::string_view lines = body.substr(statement.begin, statement.end - statement.begin);
    const std::string text =
        value ? key_text(statement.path, depth) + " = " + toml_value(*value) + std::string(line_break_of(lines)) : "";
    return apply_splices(body, {{statement.begin, statement.end - statement.begin, text}});
  };
  if (exact) return rewrite(*exact, exact_depth, step.value);
  if (holder && holder->value.is_object()) {
    // An inline table is a single statement, so a changed copy is written in its place. A number
    // it keeps was read as null and would be written so; the edit then ends in a refusal instead
    // of losing the number.
    JsonValue inline_table = holder->value;
    if (step.value) {
      inline_table[step.path.back()] = *step.value;
    } else {
      inline_table.erase(step.path.back());
    }
    return rewrite(*holder, holder_depth, inline_table);
  }
  if (!step.value) return std::string(body);
  const bool in_sub_table = parent_table_end.has_value();
  const std::size_t at = in_sub_table ? *parent_table_end : our_table_end.value_or(body.size());
  const std::string line = key_text(full, in_sub_table ? full.size() - 1 : ours.size()) + " = " + toml_value(*step.value);
  const std::string eol(line_end_of(body));
  // When the table ends the text without a line break, the break goes before the new line instead
  // of after it, and the text still ends without one.
  const bool after_break = at == 0 || body[at - 1] == '\n';
  return apply_splices(body, {{at, 0, after_break ? line + eol : eol + line}});
}

// `entry` receives our table as the edit leaves it.
Result<Edited> edit_body(std::string_view body, const EntryChange& change, JsonValue& entry) {
  Result<std::optional<OurTable>> found = read_our_table(body, change);
  if (!found) return found.failure();
  const std::string_view eol = line_end_of(body);
  Edited edited;
  edited.text = std::string(body);
  const std::optional<OurTable>& table = *found;
  if (!table) {
    if (!change.entry) {
      edited.change = Change::kNotRegistered;
      return edited;
    }
    edited.change = Change::kAdded;
    entry = *change.entry;
    const std::vector<std::string> lines = table_lines(change);
    // Blank text is replaced by the table alone. Text with a final line break gets one more break,
    // which makes the blank line before our header. Text without one gets two, and our table then
    // has no final break either; removal() relies on that to restore the text.
    if (std::all_of(body.begin(), body.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; })) {
      edited.text = join_lines(lines, eol, true);
    } else if (ends_with_line_end(body)) {
      edited.text += std::string(eol) + join_lines(lines, eol, true);
    } else {
      edited.text += std::string(eol) + std::string(eol) + join_lines(lines, eol, false);
    }
    return edited;
  }
  if (!change.entry) {
    edited.change = Change::kRemoved;
    std::vector<Splice> splices;
    for (const auto& span : table->spans) splices.push_back(removal(body, span));
    edited.text = apply_splices(body, splices);
    return edited;
  }
  // Only the members we write change; what the user added stays.
  const std::vector<OwnedStep> steps = owned_steps(table->value, *change.entry);
  entry = with_steps(table->value, steps);
  edited.change = steps.empty() ? Change::kUnchanged : Change::kUpdated;
  if (const std::string* command = string_member(table->value, "command")) edited.old_command = *command;
  for (const OwnedStep& step : steps) {
    Result<std::string> made = make_step(edited.text, change, step);
    if (!made) return made.failure();
    edited.text = std::move(*made);
  }
  return edited;
}

}  // namespace

std::string toml_string(std::string_view text) {
  // A literal string has no escapes, so C:\tools is written 'C:\tools' with its backslash single.
  // A single quote, DEL or a control character other than tab forces the basic form. The cast
  // keeps UTF-8 bytes from 0x80 up from counting as below 0x20 where char is signed.
  const bool literal = std::none_of(text.begin(), text.end(), [](char c) {
    return c == '\'' || (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
  });
  if (literal) return "'" + std::string(text) + "'";
  std::string quoted = "\"";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      quoted += "\\u00";
      quoted += kHex[u >> 4];
      quoted += kHex[u & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

Result<Edited> edit_toml_file(std::string_view text, const EntryChange& change) {
  const std::string_view mark = text.starts_with(kByteOrderMark) ? kByteOrderMark : std::string_view();
  // Offsets count from behind the byte order mark, which is put back before the text is returned.
  const std::string_view body = text.substr(mark.size());
  // Checked once here, so the scanner can go byte by byte: the characters it looks for are ASCII,
  // and in UTF-8 those bytes do not occur inside a longer sequence.
  if (!unicode::is_valid_utf8(body)) return Failure{"the file is not UTF-8 text"};
  JsonValue entry;
  Result<Edited> edited = edit_body(body, change, entry);
  if (!edited) return edited;
  edited->text = std::string(mark) + edited->text;
  if (edited->change == Change::kUnchanged || edited->change == Change::kNotRegistered) return edited;
  // The new text must read back with our table exactly as meant.
  Result<std::optional<OurTable>> again =
      read_our_table(std::string_view(edited->text).substr(mark.size()), change);
  // A failed scan, a missing table and a different value count alike as not right; after a removal
  // no table may be found. An added entry may hold strings, arrays and tables only, because other
  // values read back as null and would not compare equal.
  const bool right = again && (change.entry ? (*again && (*again)->value == entry) : !*again);
  if (!right) return Failure{"the edit could not be made without changing other content"};
  return edited;
}

}  // namespace vs::hosts
