#include "common/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

namespace vs {
namespace {

// ---------------------------------------------------------------------------
// UTF-8 sequences
// ---------------------------------------------------------------------------

// One UTF-8 sequence starting at some byte: `valid` when it encodes a scalar
// value in its shortest form; `length` is the whole sequence when valid, and
// otherwise the maximal subpart (the lead byte and the continuation bytes that
// still fit, at least 1), which is what one U+FFFD replaces.
struct Utf8Sequence {
  bool valid;
  std::size_t length;
};

// Well-formed sequences (Unicode table 3-7):
//   00..7F
//   C2..DF 80..BF
//   E0 A0..BF 80..BF | E1..EC 80..BF 80..BF | ED 80..9F 80..BF | EE..EF 80..BF 80..BF
//   F0 90..BF 80..BF 80..BF | F1..F3 80..BF 80..BF 80..BF | F4 80..8F 80..BF 80..BF
Utf8Sequence scan_utf8_sequence(std::string_view text, std::size_t pos) {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte_at(pos);
  if (lead < 0x80) return {true, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {false, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) return {false, i};
    const unsigned char c = byte_at(pos + i);
    if (c < low || c > high) return {false, i};
    low = 0x80;
    high = 0xBF;
  }
  return {true, length};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The ASCII bytes that stand for themselves inside a JSON string, in both
// directions: everything from U+0020 to U+007F but the quotation mark and the
// backslash. One table look-up per byte keeps long strings fast.
constexpr std::array<bool, 256> kPlainStringByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

bool is_plain_string_byte(char c) { return kPlainStringByte[static_cast<unsigned char>(c)]; }

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

// Whether a number token that from_chars found out of range lies beyond the
// largest double (true) rather than below the smallest one (false). The token
// matches the number grammar below. The decimal exponent of its first non-zero
// digit decides: out-of-range values at or above 1 overflow, the rest underflow.
bool number_overflows(std::string_view token) {
  std::size_t i = token[0] == '-' ? 1 : 0;
  std::int64_t lead = -1;  // decimal exponent of the first non-zero digit
  bool nonzero = false;
  for (; i < token.size() && is_digit(token[i]); ++i) {
    if (nonzero) {
      ++lead;
    } else if (token[i] != '0') {
      nonzero = true;
      lead = 0;
    }
  }
  if (i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && is_digit(token[i]); ++i) {
      if (!nonzero && token[i] == '0') --lead;
      if (token[i] != '0') nonzero = true;
    }
  }
  if (!nonzero) return false;
  std::int64_t exponent = 0;
  bool negative_exponent = false;
  if (i < token.size()) {  // 'e' or 'E'
    ++i;
    if (token[i] == '+' || token[i] == '-') negative_exponent = token[i++] == '-';
    constexpr std::int64_t kSaturation = std::int64_t{1} << 40;
    for (; i < token.size(); ++i) {
      if (exponent < kSaturation) exponent = exponent * 10 + (token[i] - '0');
    }
  }
  return lead + (negative_exponent ? -exponent : exponent) >= 0;
}

// Recursive-descent reader for one JSON text (RFC 8259):
//
//   text    = ws value ws
//   value   = object / array / string / number / "true" / "false" / "null"
//   object  = "{" ws [ string ws ":" value ws *( "," ws string ws ":" value ws ) ] "}"
//   array   = "[" ws [ value ws *( "," value ws ) ] "]"
//   number  = [ "-" ] ( "0" / digit1-9 *digit ) [ "." 1*digit ] [ ( "e" / "E" ) [ "+" / "-" ] 1*digit ]
//   string  = quote *( unescaped / "\" ( quote / "\" / "/" / "b" / "f" / "n" / "r" / "t" / "u" 4hex ) ) quote
//   ws      = *( space / tab / line feed / carriage return )
//
// Limits beyond the grammar: no byte-order mark, strict UTF-8 wherever the
// reader looks, \u escapes of surrogates only as high-low pairs, containers
// nested at most kJsonDepthLimit - 1 levels (checked before descending, so a
// deep input costs neither stack nor memory), finite numbers only.
//
// The first fault stops the reader. Its position is the byte where the text
// stops matching: the bracket that opens one level too many, the backslash of
// a bad or unpaired escape, the first byte of an invalid UTF-8 sequence or of
// an out-of-range number, the byte where a digit was due in a number, and the
// end of the text when it ends early.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Result<JsonValue> read() {
    JsonValue root;
    if (text_.starts_with("\xEF\xBB\xBF")) {
      fail("byte order mark", 0);
    } else if (value(root, 0)) {
      skip_blanks();
      if (pos_ < text_.size()) unexpected("trailing characters");
    }
    if (error_ != nullptr) return Failure{describe_error()};
    return root;
  }

 private:
  bool value(JsonValue& out, int depth) {
    skip_blanks();
    if (pos_ >= text_.size()) return unexpected("unexpected character");
    switch (text_[pos_]) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': return string_value(out);
      case 't': return literal("true", true, out);
      case 'f': return literal("false", false, out);
      case 'n': return literal("null", nullptr, out);
      case '-': case '+': case '.':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        return number(out);
      default: return unexpected("unexpected character");
    }
  }

  bool array(JsonValue& out, int level) {
    if (level >= kJsonDepthLimit) return fail("nesting too deep", pos_);
    ++pos_;
    out = JsonValue::array();
    auto& items = out.get_ref<JsonValue::array_t&>();
    skip_blanks();
    if (consume(']')) return true;
    for (;;) {
      JsonValue item;
      if (!value(item, level)) return false;
      items.push_back(std::move(item));
      skip_blanks();
      if (consume(']')) return true;
      if (!consume(',')) return unexpected("unexpected character");
    }
  }

  bool object(JsonValue& out, int level) {
    if (level >= kJsonDepthLimit) return fail("nesting too deep", pos_);
    ++pos_;
    out = JsonValue::object();
    auto& members = out.get_ref<JsonValue::object_t&>();
    skip_blanks();
    if (consume('}')) return true;
    for (;;) {
      skip_blanks();
      if (pos_ >= text_.size() || text_[pos_] != '"') return unexpected("unexpected character");
      std::string key;
      if (!string(key)) return false;
      skip_blanks();
      if (!consume(':')) return unexpected("unexpected character");
      JsonValue member;
      if (!value(member, level)) return false;
      members.insert_or_assign(std::move(key), std::move(member));  // the last duplicate wins
      skip_blanks();
      if (consume('}')) return true;
      if (!consume(',')) return unexpected("unexpected character");
    }
  }

  bool string_value(JsonValue& out) {
    std::string text;
    if (!string(text)) return false;
    out = std::move(text);
    return true;
  }

  // Starts at the opening quotation mark. Runs of plain characters are
  // validated in place and appended in one piece.
  bool string(std::string& out) {
    ++pos_;
    for (;;) {
      const std::size_t run = pos_;
      while (pos_ < text_.size()) {
        if (is_plain_string_byte(text_[pos_])) {
          ++pos_;
          continue;
        }
        if (static_cast<unsigned char>(text_[pos_]) < 0x80) break;
        const Utf8Sequence sequence = scan_utf8_sequence(text_, pos_);
        if (!sequence.valid) return fail("invalid UTF-8", pos_);
        pos_ += sequence.length;
      }
      out.append(text_.substr(run, pos_ - run));
      if (pos_ >= text_.size()) return fail("unexpected end of input", pos_);
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return fail("control character in string", pos_);
      if (!escape(out)) return false;
    }
  }

  // Starts at the backslash.
  bool escape(std::string& out) {
    const std::size_t at = pos_;
    if (at + 1 >= text_.size()) return fail("unexpected end of input", text_.size());
    const char simple = simple_escape(text_[at + 1]);
    if (simple != 0) {
      out += simple;
      pos_ += 2;
      return true;
    }
    if (text_[at + 1] != 'u') return fail("invalid escape", at);
    char32_t unit = 0;
    if (!hex4(at, unit)) return false;
    pos_ = at + 6;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("unpaired surrogate escape", at);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (pos_ >= text_.size()) return fail("unexpected end of input", pos_);
      if (text_[pos_] != '\\') return fail("unpaired surrogate escape", at);
      if (pos_ + 1 >= text_.size()) return fail("unexpected end of input", text_.size());
      if (text_[pos_ + 1] != 'u') return fail("unpaired surrogate escape", at);
      char32_t low = 0;
      if (!hex4(pos_, low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired surrogate escape", at);
      pos_ += 6;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, unit);
    return true;
  }

  static char simple_escape(char c) {
    switch (c) {
      case '"': return '"';
      case '\\': return '\\';
      case '/': return '/';
      case 'b': return '\b';
      case 'f': return '\f';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      default: return 0;
    }
  }

  // The four hexadecimal digits of the \u escape whose backslash is at `at`.
  bool hex4(std::size_t at, char32_t& unit) {
    unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
      if (i >= text_.size()) return fail("unexpected end of input", text_.size());
      const char c = text_[i];
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return fail("invalid escape", at);
      }
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return true;
  }

  bool number(JsonValue& out) {
    const std::size_t start = pos_;
    const bool negative = consume('-');
    if (!digit_here()) return fail("invalid number", pos_);
    if (consume('0')) {
      if (digit_here()) return fail("invalid number", pos_);
    } else {
      skip_digits();
    }
    bool integral = true;
    if (consume('.')) {
      integral = false;
      if (!digit_here()) return fail("invalid number", pos_);
      skip_digits();
    }
    if (consume('e') || consume('E')) {
      integral = false;
      if (!consume('+')) consume('-');
      if (!digit_here()) return fail("invalid number", pos_);
      skip_digits();
    }
    const std::string_view token = text_.substr(start, pos_ - start);
    if (integral && (negative ? integer<std::int64_t>(token, out) : integer<std::uint64_t>(token, out))) {
      return true;
    }
    double parsed = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
      if (number_overflows(token)) return fail("number out of range", start);
      parsed = negative ? -0.0 : 0.0;  // below the smallest subnormal
    }
    out = parsed;
    return true;
  }

  // Integers that fit the 64-bit type; false leaves the token to the double path.
  template <typename Integer>
  static bool integer(std::string_view token, JsonValue& out) {
    Integer parsed = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), parsed);
    if (result.ec != std::errc()) return false;
    out = parsed;
    return true;
  }

  bool literal(std::string_view word, JsonValue value, JsonValue& out) {
    for (const char expected : word) {
      if (pos_ >= text_.size() || text_[pos_] != expected) return unexpected("unexpected character");
      ++pos_;
    }
    out = std::move(value);
    return true;
  }

  void skip_blanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  void skip_digits() {
    while (digit_here()) ++pos_;
  }

  bool digit_here() const { return pos_ < text_.size() && is_digit(text_[pos_]); }

  bool consume(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // A fault at the current byte: the end of the text, a byte that is not
  // UTF-8, or else `description`.
  bool unexpected(const char* description) {
    if (pos_ >= text_.size()) return fail("unexpected end of input", text_.size());
    if (!scan_utf8_sequence(text_, pos_).valid) return fail("invalid UTF-8", pos_);
    return fail(description, pos_);
  }

  bool fail(const char* description, std::size_t at) {
    error_ = description;
    error_at_ = at;
    return false;
  }

  std::string describe_error() const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < error_at_; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return std::string(error_) + " at line " + std::to_string(line) + " column " +
           std::to_string(error_at_ - line_start + 1);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  const char* error_ = nullptr;
  std::size_t error_at_ = 0;
};

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

// Quotation mark and backslash escaped, the five named control escapes, other
// control characters as \u00xx, valid UTF-8 unchanged, and each maximal
// invalid subpart (only possible in values built in code) as U+FFFD.
void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Room for the common case (nothing to escape) with geometric growth, so a
  // long string is copied once rather than once more for its closing quote.
  const std::size_t needed = out.size() + text.size() + 2;
  if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
  out += '"';
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_plain_string_byte(text[i])) {
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const Utf8Sequence sequence = scan_utf8_sequence(text, i);
      if (!sequence.valid) {
        out.append(text.substr(run, i - run));
        out += "\xEF\xBF\xBD";
        run = i + sequence.length;
      }
      i += sequence.length;
      continue;
    }
    out.append(text.substr(run, i - run));
    run = ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.substr(run));
  out += '"';
}

template <typename Integer>
void write_integer(std::string& out, Integer number) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

// The shortest decimal digits that read back to `number` (positive, finite),
// stored in `buffer`, with the power of ten of the first digit in `exponent`.
std::string_view shortest_digits(double number, char (&buffer)[24], int& exponent) {
  char scientific[32];  // d[.ddd]e±xx
  const char* end = std::to_chars(scientific, scientific + sizeof scientific, number, std::chars_format::scientific).ptr;
  std::size_t count = 0;
  const char* p = scientific;
  for (; *p != 'e'; ++p) {
    if (*p != '.') buffer[count++] = *p;
  }
  ++p;
  if (*p == '+') ++p;
  std::from_chars(p, end, exponent);
  return std::string_view(buffer, count);
}

// The shortest digits that read back to the same double, laid out like
// printf's %g: plain decimal for magnitudes from 1e-4 up to below 1e15 (with
// ".0" when there is no fraction, so the value stays a double when read back),
// otherwise one digit, the rest as a fraction and a signed exponent of at least
// two digits ("1e+15", "1.5e-07"). A value that is not finite cannot be read
// back and is written as null.
void write_double(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  if (std::signbit(number)) out += '-';
  number = std::fabs(number);
  if (number == 0) {
    out += "0.0";
    return;
  }
  char digit_buffer[24];
  int exponent = 0;
  const std::string_view digits = shortest_digits(number, digit_buffer, exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the value is 0.digits times ten to the n
  constexpr int kMaxFixed = 15;
  constexpr int kMinFixed = -4;
  if (k <= n && n <= kMaxFixed) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= kMaxFixed) {
    out += digits.substr(0, static_cast<std::size_t>(n));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (kMinFixed < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    if (std::abs(exponent) < 10) out += '0';
    write_integer(out, std::abs(exponent));
  }
}

// Writes `value` at nesting `level`; `indent` 0 is the compact form.
void write_value(std::string& out, const JsonValue& value, int indent, int level);

void write_line_start(std::string& out, int indent, int level) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent * level), ' ');
}

void write_array(std::string& out, const JsonValue::array_t& items, int indent, int level) {
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  bool first = true;
  for (const JsonValue& item : items) {
    if (!first) out += ',';
    first = false;
    if (indent > 0) write_line_start(out, indent, level + 1);
    write_value(out, item, indent, level + 1);
  }
  if (indent > 0) write_line_start(out, indent, level);
  out += ']';
}

void write_object(std::string& out, const JsonValue::object_t& members, int indent, int level) {
  if (members.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [key, member] : members) {
    if (!first) out += ',';
    first = false;
    if (indent > 0) write_line_start(out, indent, level + 1);
    write_string(out, key);
    out += indent > 0 ? ": " : ":";
    write_value(out, member, indent, level + 1);
  }
  if (indent > 0) write_line_start(out, indent, level);
  out += '}';
}

void write_value(std::string& out, const JsonValue& value, int indent, int level) {
  using Type = JsonValue::value_t;
  switch (value.type()) {
    case Type::object: return write_object(out, value.get_ref<const JsonValue::object_t&>(), indent, level);
    case Type::array: return write_array(out, value.get_ref<const JsonValue::array_t&>(), indent, level);
    case Type::string: return write_string(out, value.get_ref<const std::string&>());
    case Type::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Type::number_integer: return write_integer(out, value.get<JsonValue::number_integer_t>());
    case Type::number_unsigned: return write_integer(out, value.get<JsonValue::number_unsigned_t>());
    case Type::number_float: return write_double(out, value.get<double>());
    case Type::null:
    case Type::binary:     // never produced by the reader; no JSON form of its own
    case Type::discarded:  // likewise
      out += "null";
      return;
  }
}

}  // namespace

Result<JsonValue> parse_json(std::string_view text) { return Reader(text).read(); }

void append_json_string(std::string& out, std::string_view text) { write_string(out, text); }

std::string to_compact_json(const JsonValue& value) {
  std::string out;
  write_value(out, value, 0, 0);
  return out;
}

std::string to_pretty_json(const JsonValue& value) {
  std::string out;
  write_value(out, value, 2, 0);
  return out;
}

const JsonValue* find_member(const JsonValue& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto& members = object.get_ref<const JsonValue::object_t&>();
  const auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}

const std::string* string_member(const JsonValue& object, std::string_view key) {
  const JsonValue* member = find_member(object, key);
  if (member == nullptr || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

std::optional<std::uint64_t> digits_only_integer(const JsonValue& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<JsonValue::number_unsigned_t>();
}

}  // namespace vs
