#include "hosts/json_edit.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "hosts/host_table.h"

namespace vs::hosts {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The file body (after any byte order mark) as plain JSON at the same byte
// offsets that the JSON reader can take whole: every comment and every
// trailing comma replaced by spaces (line breaks kept), and what a host
// reads but our reader cannot hold, which we never change, neutralised: a
// lone surrogate escape becomes \ufffd, a number beyond double range
// 0.00... of the same width, and a container nested deeper than
// kPlainDepth a 0 padded with spaces.
struct Plain {
  std::string text;
  std::vector<bool> comment;   // the byte belongs to a comment
  std::vector<bool> trailing;  // a comma that closes nothing but white space
};

// Deeper containers are kept as they are but not read: our entry sits at
// depth three, and the reader's own limit is higher.
constexpr int kPlainDepth = 64;

// A line ends at LF, at CR LF, and at a CR alone.
bool ends_line(std::string_view text, std::size_t i) {
  return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
}

std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t at) {
  std::size_t line = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (ends_line(text, i)) {
      ++line;
      start = i + 1;
    }
  }
  return {line, at - start + 1};
}

// The end of the string opening at `i` (past its closing quote, or the end
// of the text).
std::size_t string_end(std::string_view s, std::size_t i) {
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\') ++i;
  }
  return std::min(i + 1, s.size());
}

// Blanks comments and trailing commas. A comma is trailing only after a
// value: "{,}" and "[,]" stay, for the reader to refuse as the hosts do.
Status blank_comments(std::string_view body, JsonSyntax syntax, Plain& plain) {
  std::string& s = plain.text;
  constexpr std::size_t kNone = std::string::npos;
  std::size_t last_comma = kNone;  // a comma that may be trailing
  char previous = 0;  // the last byte of JSON text before `i`, outside comments
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '"') {
      last_comma = kNone;
      i = string_end(s, i);
      previous = '"';
    } else if (c == '/' && i + 1 < s.size() && (s[i + 1] == '/' || s[i + 1] == '*')) {
      const bool line = s[i + 1] == '/';
      std::size_t stop = i + 2;
      if (line) {
        while (stop < s.size() && s[stop] != '\n' && s[stop] != '\r') ++stop;
      } else {
        stop = s.find("*/", i + 2);
        if (stop == std::string::npos) {
          auto [l, col] = line_and_column(body, i);
          return Failure{located(l, col, "unterminated comment")};
        }
        stop += 2;
      }
      for (; i < stop; ++i) {
        plain.comment[i] = true;
        if (s[i] != '\n' && s[i] != '\r') s[i] = ' ';
      }
    } else if (c == ',') {
      const bool after_value = previous != 0 && previous != '{' && previous != '[' && previous != ',' && previous != ':';
      if (syntax.trailing_commas && after_value) {
        last_comma = i;
      } else {
        last_comma = kNone;
      }
      previous = c;
      ++i;
    } else if ((c == '}' || c == ']') && last_comma != kNone) {
      s[last_comma] = ' ';
      plain.trailing[last_comma] = true;
      last_comma = kNone;
      previous = c;
      ++i;
    } else {
      if (!is_blank(c)) {
        last_comma = kNone;
        previous = c;
      }
      ++i;
    }
  }
  return {};
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The UTF-16 unit of a \uXXXX escape at `i`, or -1.
int escaped_unit(std::string_view s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    if (!is_hex(s[k])) return -1;
    unit = unit * 16 + (s[k] <= '9' ? s[k] - '0' : (s[k] | 0x20) - 'a' + 10);
  }
  return unit;
}

// Lone surrogate escapes in the string opening at `i` become \ufffd.
void mend_surrogates(std::string& s, std::size_t i, std::size_t end) {
  for (++i; i + 1 < end; ++i) {
    if (s[i] != '\\') continue;
    const int unit = escaped_unit(s, i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = escaped_unit(s, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 11;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) s.replace(i + 2, 4, "fffd");
    i += unit >= 0 ? 5 : 1;
  }
}

// Neutralises what the reader cannot hold (see Plain).
void neutralise(std::string& s) {
  int depth = 0;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '"') {
      const std::size_t end = string_end(s, i);
      mend_surrogates(s, i, end);
      i = end;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i + 1;
      while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.' || s[end] == 'e' ||
                                s[end] == 'E' || s[end] == '+' || s[end] == '-')) {
        ++end;
      }
      double number = 0;
      const char* first = s.data() + i + (c == '-' ? 1 : 0);
      if (std::from_chars(first, s.data() + end, number).ec == std::errc::result_out_of_range) {
        // "0.00..." of the same width: finite, and the layout keeps its ends.
        s.replace(i, end - i, "0." + std::string(end - i - 2, '0'));
      }
      i = end;
    } else if (c == '{' || c == '[') {
      if (depth < kPlainDepth) {
        ++depth;
        ++i;
        continue;
      }
      // Too deep to read: the whole container becomes a 0, line breaks kept.
      int inner = 0;
      std::size_t end = i;
      while (end < s.size()) {
        if (s[end] == '"') {
          end = string_end(s, end);
          continue;
        }
        if (s[end] == '{' || s[end] == '[') ++inner;
        if ((s[end] == '}' || s[end] == ']') && --inner == 0) break;
        ++end;
      }
      if (end == s.size()) return;  // unclosed: the reader says so
      s[i] = '0';
      for (std::size_t k = i + 1; k <= end; ++k) {
        if (s[k] != '\n' && s[k] != '\r') s[k] = ' ';
      }
      i = end + 1;
    } else {
      if (c == '}' || c == ']') --depth;
      ++i;
    }
  }
}

Result<Plain> make_plain(std::string_view body, JsonSyntax syntax) {
  Plain plain{std::string(body), std::vector<bool>(body.size()), std::vector<bool>(body.size())};
  if (syntax.comments) {
    if (auto blanked = blank_comments(body, syntax, plain); !blanked) return blanked.failure();
  }
  neutralise(plain.text);
  return plain;
}

// "<what> at line L column C" from the JSON reader, as "L:C: <what>".
std::string relocate(const std::string& message) {
  const std::size_t at = message.rfind(" at line ");
  if (at == std::string::npos) return message;
  const std::size_t column = message.find(" column ", at);
  if (column == std::string::npos) return message;
  const std::string line_text = message.substr(at + 9, column - at - 9);
  return line_text + ":" + message.substr(column + 8) + ": " + message.substr(0, at);
}

// ------------------------------------------------------------------ layout

struct Member {
  std::string key;
  std::size_t key_begin = 0;
  std::size_t key_end = 0;
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
  std::optional<std::size_t> comma;  // the comma after the value, trailing or not
};

struct ObjectLayout {
  std::size_t open = 0;
  std::size_t close = 0;
  std::vector<Member> members;
};

std::size_t skip_blank(const std::string& s, std::size_t i) {
  while (i < s.size() && is_blank(s[i])) ++i;
  return i;
}

std::size_t skip_string(const std::string& s, std::size_t i) {
  for (++i; s[i] != '"'; ++i) {
    if (s[i] == '\\') ++i;
  }
  return i + 1;
}

// The end of the value starting at `i` in text the JSON reader accepted.
std::size_t skip_value(const std::string& s, std::size_t i) {
  if (s[i] == '"') return skip_string(s, i);
  if (s[i] != '{' && s[i] != '[') {
    while (i < s.size() && !is_blank(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
    return i;
  }
  int depth = 0;
  do {
    if (s[i] == '"') {
      i = skip_string(s, i);
      continue;
    }
    if (s[i] == '{' || s[i] == '[') ++depth;
    if (s[i] == '}' || s[i] == ']') --depth;
    ++i;
  } while (depth > 0);
  return i;
}

// Ends `member`'s value at `i` and finds the comma after it (trailing or
// not); returns where the next member starts.
std::size_t end_value(const Plain& plain, Member& member, std::size_t i) {
  const std::string& s = plain.text;
  member.value_end = i;
  for (std::size_t j = i; j < s.size() && is_blank(s[j]); ++j) {
    if (plain.trailing[j]) member.comma = j;
  }
  i = skip_blank(s, i);
  if (s[i] == ',') {
    member.comma = i;
    i = skip_blank(s, i + 1);
  }
  return i;
}

// The members of the object opening at `open`, in plain text the JSON
// reader accepted.
ObjectLayout scan_object(const Plain& plain, std::size_t open) {
  const std::string& s = plain.text;
  ObjectLayout layout;
  layout.open = open;
  std::size_t i = skip_blank(s, open + 1);
  while (s[i] != '}') {
    Member member;
    member.key_begin = i;
    i = skip_string(s, i);
    member.key_end = i;
    member.key = parse_json(std::string_view(s).substr(member.key_begin, i - member.key_begin))
                     ->get<std::string>();
    i = skip_blank(s, skip_blank(s, i) + 1);
    member.value_begin = i;
    i = skip_value(s, i);
    i = end_value(plain, member, i);
    layout.members.push_back(std::move(member));
  }
  layout.close = i;
  return layout;
}

// The elements of the array opening at `open`, as members without a key
// (the key's span is empty, at the value).
ObjectLayout scan_array(const Plain& plain, std::size_t open) {
  const std::string& s = plain.text;
  ObjectLayout layout;
  layout.open = open;
  std::size_t i = skip_blank(s, open + 1);
  while (s[i] != ']') {
    Member element;
    element.key_begin = element.key_end = element.value_begin = i;
    i = skip_value(s, i);
    i = end_value(plain, element, i);
    layout.members.push_back(std::move(element));
  }
  layout.close = i;
  return layout;
}

// ------------------------------------------------------------------ splicing

// The file's way of writing: line end and indentation unit.
struct Style {
  std::string eol;
  std::string unit;
};

std::size_t line_start(std::string_view body, std::size_t at) {
  const std::size_t feed = body.find_last_of("\r\n", at == 0 ? 0 : at - 1);
  return at == 0 || feed == std::string_view::npos ? 0 : feed + 1;
}

bool only_line_blanks(std::string_view body, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (!is_line_blank(body[i])) return false;
  }
  return true;
}

// The indentation of the line holding `at`.
std::string line_indent(std::string_view body, std::size_t at) {
  std::size_t i = line_start(body, at);
  const std::size_t start = i;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
  return std::string(body.substr(start, i - start));
}

// True when the key is the first thing on its line.
bool starts_line(std::string_view body, std::size_t key_begin) {
  return only_line_blanks(body, line_start(body, key_begin), key_begin);
}

Style style_of(std::string_view body, const ObjectLayout& top) {
  Style style{std::string(line_end_of(body)), "  "};
  for (const Member& member : top.members) {
    if (!starts_line(body, member.key_begin)) continue;
    std::string indent = line_indent(body, member.key_begin);
    if (!indent.empty()) style.unit = std::move(indent);
    break;
  }
  return style;
}

// The value as the JSON writer writes it, one member or element per line
// below `indent`, empty containers as {} and [].
std::string format_value(const JsonValue& value, const std::string& indent, const Style& style) {
  if ((!value.is_object() && !value.is_array()) || value.empty()) return to_compact_json(value);
  const std::string inner = indent + style.unit;
  std::string text(1, value.is_object() ? '{' : '[');
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    text += first ? "" : ",";
    text += style.eol + inner;
    if (value.is_object()) text += to_compact_json(JsonValue(it.key())) + ": ";
    text += format_value(it.value(), inner, style);
    first = false;
  }
  return text + style.eol + indent + (value.is_object() ? '}' : ']');
}

// Where a new line can start right after `from`: after the line break that
// ends the line, when only blanks and comments stand before it.
std::optional<std::size_t> next_line(std::string_view body, const Plain& plain, std::size_t from) {
  for (std::size_t i = from; i < body.size(); ++i) {
    if (ends_line(body, i) && !plain.comment[i]) return i + 1;
    if (!plain.comment[i] && !is_line_blank(body[i])) return std::nullopt;
  }
  return std::nullopt;
}

// Adds `key: value` as the last member of `object`, or `value` as the last
// element of an array when `key` is null.
std::vector<Splice> add_member(std::string_view body, const Plain& plain, const ObjectLayout& object,
                               std::optional<std::string_view> key, const JsonValue& value, const Style& style) {
  const std::string key_text = key ? to_compact_json(JsonValue(std::string(*key))) : "";
  if (object.members.empty()) {
    const std::string owner = line_indent(body, object.open);
    const std::string indent = owner + style.unit;
    const std::string member = key_text + (key ? ": " : "") + format_value(value, indent, style);
    const std::string_view inside = body.substr(object.open + 1, object.close - object.open - 1);
    const bool blank = std::all_of(inside.begin(), inside.end(), is_blank);
    if (blank && inside.find('\n') == std::string_view::npos) {
      return {{object.open + 1, inside.size(), style.eol + indent + member + style.eol + owner}};
    }
    return {{object.open + 1, 0, style.eol + indent + member}};
  }
  const Member& last = object.members.back();
  const bool trailing = last.comma.has_value();
  const std::size_t after = trailing ? *last.comma + 1 : last.value_end;
  std::string colon(body.substr(last.key_end, last.value_begin - last.key_end));
  if (!key) colon.clear();
  if (!std::all_of(colon.begin(), colon.end(), [](char c) { return c == ':' || is_blank(c); })) colon = ": ";
  // A separator goes right after the last value unless a trailing comma
  // is there already; ours then gets a trailing comma too.
  const std::string separator = trailing ? "" : ",";
  const std::string closing = trailing ? "," : "";
  if (!starts_line(body, last.key_begin)) {
    // Members share a line: one more in the same manner, written compactly.
    const std::size_t gap_from =
        object.members.size() >= 2 ? *object.members[object.members.size() - 2].comma + 1 : object.open + 1;
    std::string gap(body.substr(gap_from, last.key_begin - gap_from));
    if (!std::all_of(gap.begin(), gap.end(), is_blank)) gap = " ";
    return {{after, 0, separator + gap + key_text + colon + to_compact_json(value) + closing}};
  }
  const std::string indent = line_indent(body, last.key_begin);
  const std::string member = indent + key_text + colon + format_value(value, indent, style) + closing;
  if (std::optional<std::size_t> line = next_line(body, plain, after)) {
    std::vector<Splice> splices{{*line, 0, member + style.eol}};
    if (!trailing) splices.push_back({last.value_end, 0, ","});
    return splices;
  }
  return {{after, 0, separator + style.eol + member}};
}

// Takes member `index` of `object` out with one separator; the comments
// around it, which may be a neighbour's, stay.
std::vector<Splice> remove_member(std::string_view body, const Plain& plain, const ObjectLayout& object,
                                  std::size_t index) {
  const Member& member = object.members[index];
  const std::size_t from = line_start(body, member.key_begin);
  const bool own_line = starts_line(body, member.key_begin);
  auto line_after = [&](std::size_t at) -> std::optional<std::size_t> {
    std::size_t i = at;
    while (i < body.size() && is_line_blank(body[i]) && !ends_line(body, i)) ++i;
    if (i == body.size()) return i;
    if (ends_line(body, i)) return i + 1;
    return std::nullopt;
  };
  if (member.comma) {
    const std::size_t end = *member.comma + 1;
    if (own_line) {
      if (std::optional<std::size_t> next = line_after(end)) return {{from, *next - from, ""}};
    }
    std::size_t stop = end;
    while (stop < body.size() && (body[stop] == ' ' || body[stop] == '\t')) ++stop;
    return {{member.key_begin, stop - member.key_begin, ""}};
  }
  if (index > 0) {
    const std::size_t comma = *object.members[index - 1].comma;
    if (own_line) {
      if (std::optional<std::size_t> next = line_after(member.value_end)) {
        return {{from, *next - from, ""}, {comma, 1, ""}};
      }
    }
    // The separator before ours goes; between it and our key only the
    // spaces right before the key do: a comment there, or a line break that
    // ends a line comment, is the neighbour's.
    std::size_t start = member.key_begin;
    while (start > comma + 1 && (body[start - 1] == ' ' || body[start - 1] == '\t') && !plain.comment[start - 1]) {
      --start;
    }
    if (start == comma + 1) return {{comma, member.value_end - comma, ""}};
    return {{comma, 1, ""}, {start, member.value_end - start, ""}};
  }
  // The only member: the object goes back to {} when nothing else is inside.
  const std::size_t inside = object.open + 1;
  const std::string_view rest = body.substr(member.value_end, object.close - member.value_end);
  const std::string_view before = body.substr(inside, member.key_begin - inside);
  const auto feeds = [](std::string_view text) { return std::count(text.begin(), text.end(), '\n'); };
  if (std::all_of(rest.begin(), rest.end(), is_blank) && std::all_of(before.begin(), before.end(), is_blank) &&
      feeds(before) + feeds(rest) <= 2) {
    return {{inside, object.close - inside, ""}};
  }
  return {{member.key_begin, member.value_end - member.key_begin, ""}};
}

std::optional<std::size_t> find_member(const ObjectLayout& object, std::string_view key, bool* twice) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < object.members.size(); ++i) {
    if (object.members[i].key != key) continue;
    if (found) *twice = true;
    found = i;
  }
  return found;
}

std::string quoted(std::string_view key) { return to_compact_json(JsonValue(std::string(key))); }

// The body parsed: plain text, its document, and the top-level layout.
struct Parsed {
  Plain plain;
  JsonValue document;
};

Result<Parsed> parse_body(std::string_view body, JsonSyntax syntax) {
  Result<Plain> plain = make_plain(body, syntax);
  if (!plain) return plain.failure();
  Result<JsonValue> document = parse_json(plain->text);
  if (!document) return Failure{relocate(document.message())};
  return Parsed{std::move(*plain), std::move(*document)};
}

// The document the edit must produce, for the check after it: our entry
// set to `entry`, or taken out when it is null.
JsonValue expected_document(JsonValue document, const EntryChange& change, const JsonValue* entry) {
  const std::string member(change.member);
  const std::string name(change.name);
  if (entry) {
    if (!document.contains(member)) document[member] = JsonValue::object();
    document[member][name] = *entry;
  } else if (document.contains(member)) {
    document[member].erase(name);
  }
  return document;
}

// The value at `value_begin` written where the member whose key starts at
// `key_begin` stands: over lines below that member's indentation when the
// member starts its line, else compactly.
std::string value_text(std::string_view body, std::size_t key_begin, const JsonValue& value, const Style& style) {
  return starts_line(body, key_begin) ? format_value(value, line_indent(body, key_begin), style)
                                      : to_compact_json(value);
}

// Makes one step inside our entry (an object) of the body, which parses.
Result<std::string> make_step(std::string_view body, JsonSyntax syntax, const EntryChange& change,
                              const OwnedStep& step) {
  Result<Parsed> parsed = parse_body(body, syntax);
  if (!parsed) return parsed.failure();
  const Plain& plain = parsed->plain;
  const ObjectLayout top = scan_object(plain, skip_blank(plain.text, 0));
  const Style style = style_of(body, top);
  bool twice = false;
  ObjectLayout object = top;
  std::vector<std::string_view> keys{change.member, change.name};
  keys.insert(keys.end(), step.path.begin(), step.path.end() - 1);
  for (std::string_view key : keys) {
    const std::optional<std::size_t> index = find_member(object, key, &twice);
    if (!index || twice || plain.text[object.members[*index].value_begin] != '{') {
      return Failure{"the edit could not be made without changing other content"};
    }
    object = scan_object(plain, object.members[*index].value_begin);
  }
  const std::optional<std::size_t> index = find_member(object, step.path.back(), &twice);
  if (twice) return Failure{quoted(std::string_view(step.path.back())) + " appears twice in our entry"};
  if (!step.value) {
    return index ? apply_splices(body, remove_member(body, plain, object, *index)) : std::string(body);
  }
  if (!index) return apply_splices(body, add_member(body, plain, object, step.path.back(), *step.value, style));
  const Member& member = object.members[*index];
  return apply_splices(body, {{member.value_begin, member.value_end - member.value_begin,
                               value_text(body, member.key_begin, *step.value, style)}});
}

// `entry` receives our entry as the edit leaves it (null when removed or
// missing).
Result<Edited> edit_body(std::string_view body, const Parsed& parsed, JsonSyntax syntax, const EntryChange& change,
                         JsonValue& entry) {
  const std::string& s = parsed.plain.text;
  const std::size_t open = skip_blank(s, 0);
  if (!parsed.document.is_object()) return Failure{"the top level is not an object"};
  const ObjectLayout top = scan_object(parsed.plain, open);
  const Style style = style_of(body, top);
  bool twice = false;
  const std::optional<std::size_t> member_index = find_member(top, change.member, &twice);
  if (twice) return Failure{quoted(change.member) + " appears twice"};
  Edited edited;
  if (change.entry) entry = *change.entry;
  if (!member_index) {
    if (!change.entry) {
      edited.change = Change::kNotRegistered;
      edited.text = std::string(body);
      return edited;
    }
    JsonValue value = JsonValue::object();
    value[std::string(change.name)] = *change.entry;
    edited.change = Change::kAdded;
    edited.text = apply_splices(body, add_member(body, parsed.plain, top, change.member, value, style));
    return edited;
  }
  const Member& member = top.members[*member_index];
  if (s[member.value_begin] != '{') return Failure{quoted(change.member) + " is not an object"};
  const ObjectLayout servers = scan_object(parsed.plain, member.value_begin);
  const std::optional<std::size_t> entry_index = find_member(servers, change.name, &twice);
  if (twice) return Failure{quoted(change.name) + " appears twice in " + quoted(change.member)};
  if (!entry_index) {
    edited.change = change.entry ? Change::kAdded : Change::kNotRegistered;
    edited.text = change.entry ? apply_splices(body, add_member(body, parsed.plain, servers, change.name, *change.entry, style))
                               : std::string(body);
    return edited;
  }
  const Member& entry_member = servers.members[*entry_index];
  const JsonValue& old = parsed.document[std::string(change.member)][std::string(change.name)];
  if (!change.entry) {
    edited.change = Change::kRemoved;
    edited.text = apply_splices(body, remove_member(body, parsed.plain, servers, *entry_index));
    return edited;
  }
  if (const std::string* command = string_member(old, "command")) edited.old_command = *command;
  edited.change = Change::kUpdated;
  if (!old.is_object()) {
    entry = *change.entry;
    edited.text = apply_splices(body, {{entry_member.value_begin, entry_member.value_end - entry_member.value_begin,
                                        value_text(body, entry_member.key_begin, *change.entry, style)}});
    return edited;
  }
  // Only the members we write change; what the user added stays.
  const std::vector<OwnedStep> steps = owned_steps(old, *change.entry);
  entry = with_steps(old, steps);
  edited.text = std::string(body);
  if (steps.empty()) edited.change = Change::kUnchanged;
  for (const OwnedStep& step : steps) {
    Result<std::string> made = make_step(edited.text, syntax, change, step);
    if (!made) return made.failure();
    edited.text = std::move(*made);
  }
  return edited;
}

// The command an element of ours ran: its own, or its first hook's.
std::string old_hook_command(const JsonValue& element) {
  if (!element.is_object()) return "";
  for (std::string_view key : {"command", "bash"}) {
    if (const std::string* command = string_member(element, key)) return *command;
  }
  if (element.contains("hooks") && element["hooks"].is_array() && !element["hooks"].empty()) {
    return old_hook_command(element["hooks"][0]);
  }
  return "";
}

// The document edit_hooks must produce.
JsonValue expected_hooks(JsonValue document, const HookChange& change, const JsonValue* entry) {
  const std::string member(kHooksMember);
  const std::string event(change.event);
  if (!document.contains(member)) {
    if (!entry) return document;
    document[member] = JsonValue::object();
  }
  if (!document[member].contains(event)) {
    if (!entry) return document;
    document[member][event] = JsonValue::array();
  }
  JsonValue& list = document[member][event];
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!change.is_ours(list[i])) continue;
    if (entry) {
      list[i] = *entry;
    } else {
      list.erase(i);
    }
    return document;
  }
  if (entry) list.push_back(*entry);
  return document;
}

Result<Edited> edit_hooks(std::string_view body, const Parsed& parsed, const HookChange& change) {
  const std::string& s = parsed.plain.text;
  if (!parsed.document.is_object()) return Failure{"the top level is not an object"};
  const ObjectLayout top = scan_object(parsed.plain, skip_blank(s, 0));
  const Style style = style_of(body, top);
  Edited edited;
  edited.text = std::string(body);
  edited.change = change.entry ? Change::kAdded : Change::kNotRegistered;
  bool twice = false;
  const std::optional<std::size_t> hooks_index = find_member(top, kHooksMember, &twice);
  if (twice) return Failure{quoted(kHooksMember) + " appears twice"};
  if (!hooks_index) {
    if (!change.entry) return edited;
    JsonValue value = JsonValue::object({{std::string(change.event), JsonValue::array({*change.entry})}});
    edited.text = apply_splices(body, add_member(body, parsed.plain, top, kHooksMember, value, style));
    return edited;
  }
  const Member& hooks_member = top.members[*hooks_index];
  if (s[hooks_member.value_begin] != '{') return Failure{quoted(kHooksMember) + " is not an object"};
  const ObjectLayout hooks = scan_object(parsed.plain, hooks_member.value_begin);
  const std::optional<std::size_t> event_index = find_member(hooks, change.event, &twice);
  if (twice) return Failure{quoted(change.event) + " appears twice in " + quoted(kHooksMember)};
  if (!event_index) {
    if (!change.entry) return edited;
    edited.text = apply_splices(
        body, add_member(body, parsed.plain, hooks, change.event, JsonValue::array({*change.entry}), style));
    return edited;
  }
  const Member& event_member = hooks.members[*event_index];
  if (s[event_member.value_begin] != '[') return Failure{quoted(change.event) + " is not an array"};
  const ObjectLayout list = scan_array(parsed.plain, event_member.value_begin);
  const JsonValue& elements = parsed.document[std::string(kHooksMember)][std::string(change.event)];
  std::optional<std::size_t> ours;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!change.is_ours(elements[i])) continue;
    if (ours) return Failure{"our hook appears twice in " + quoted(change.event)};
    ours = i;
  }
  if (!ours) {
    if (change.entry) edited.text = apply_splices(body, add_member(body, parsed.plain, list, std::nullopt, *change.entry, style));
    return edited;
  }
  const Member& element = list.members[*ours];
  if (!change.entry) {
    edited.change = Change::kRemoved;
    edited.text = apply_splices(body, remove_member(body, parsed.plain, list, *ours));
    return edited;
  }
  if (elements[*ours] == *change.entry) {
    edited.change = Change::kUnchanged;
    return edited;
  }
  edited.change = Change::kUpdated;
  edited.old_command = old_hook_command(elements[*ours]);
  edited.text = apply_splices(body, {{element.value_begin, element.value_end - element.value_begin,
                                      value_text(body, element.key_begin, *change.entry, style)}});
  return edited;
}

}  // namespace

Result<Edited> edit_json_hooks(std::string_view text, JsonSyntax syntax, const HookChange& change) {
  const std::string_view mark = text.starts_with(kByteOrderMark) ? kByteOrderMark : std::string_view();
  const std::string_view body = text.substr(mark.size());
  if (std::all_of(body.begin(), body.end(), is_blank)) {
    Edited edited;
    edited.text = std::string(text);
    edited.change = Change::kNotRegistered;
    if (!change.entry) return edited;
    JsonValue document = expected_hooks(change.fresh ? *change.fresh : JsonValue::object(), change, change.entry);
    edited.change = Change::kAdded;
    edited.text = std::string(mark) + format_value(document, "", Style{"\n", "  "}) + "\n";
    return edited;
  }
  Result<Parsed> parsed = parse_body(body, syntax);
  if (!parsed) return parsed.failure();
  Result<Edited> edited = edit_hooks(body, *parsed, change);
  if (!edited) return edited;
  edited->text = std::string(mark) + edited->text;
  if (edited->change == Change::kUnchanged || edited->change == Change::kNotRegistered) return edited;
  Result<Parsed> again = parse_body(std::string_view(edited->text).substr(mark.size()), syntax);
  if (!again || again->document != expected_hooks(parsed->document, change, change.entry)) {
    return Failure{"the edit could not be made without changing other content"};
  }
  return edited;
}

Result<Edited> edit_json_file(std::string_view text, JsonSyntax syntax, const EntryChange& change) {
  const std::string_view mark = text.starts_with(kByteOrderMark) ? kByteOrderMark : std::string_view();
  const std::string_view body = text.substr(mark.size());
  if (std::all_of(body.begin(), body.end(), is_blank)) {
    Edited edited;
    if (!change.entry) {
      edited.change = Change::kNotRegistered;
      edited.text = std::string(text);
      return edited;
    }
    // Nothing to keep: a new document in the JSON writer's form.
    JsonValue document = expected_document(JsonValue::object(), change, change.entry);
    edited.change = Change::kAdded;
    edited.text = std::string(mark) + format_value(document, "", Style{"\n", "  "}) + "\n";
    return edited;
  }
  Result<Parsed> parsed = parse_body(body, syntax);
  if (!parsed) return parsed.failure();
  JsonValue entry;
  Result<Edited> edited = edit_body(body, *parsed, syntax, change, entry);
  if (!edited) return edited;
  edited->text = std::string(mark) + edited->text;
  if (edited->change == Change::kUnchanged || edited->change == Change::kNotRegistered) return edited;
  // The new text must read back as the old document with this one change.
  Result<Parsed> again = parse_body(std::string_view(edited->text).substr(mark.size()), syntax);
  if (!again || again->document != expected_document(parsed->document, change, change.entry ? &entry : nullptr)) {
    return Failure{"the edit could not be made without changing other content"};
  }
  return edited;
}

}  // namespace vs::hosts
