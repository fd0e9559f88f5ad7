/*
 * Pins down the JSON reader and writer with tables of input and exact expected output, plus loops
 * over random bytes and random doubles. Two helpers carry most of the reading checks: one turns a
 * text into a value and records a test failure if that does not work, the other turns a rejected
 * text into its message. Values are mostly judged by writing them in compact form and comparing
 * the text, so many reading tests rely on the writer as well. The writer is checked in its own
 * right against literal strings and against the JSON library's dump(). The tests share constant
 * data but no mutable state, so they can run in any order.
 */
#include "common/json.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace vs {
namespace {

using namespace std::string_view_literals;
using Type = JsonValue::value_t;

// The text shown when a case fails: printable ASCII as is, other bytes as \xNN.
std::string shown(std::string_view bytes) {
  // Indexed by one half of a byte at a time: 0xC3 gives entry 12, "C", then entry 3, "3".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    // Plain char may be signed. Without the cast 0xC3 could be negative, and the shift below would
    // give a negative index into kHex.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  // The limit counts characters of the escaped output, not input bytes, so 30 bytes of 0xFF (120
  // characters) are already cut, and the cut may fall inside a \xNN group.
  return out.size() > 80 ? out.substr(0, 80) + "..." : out;
}

// For texts that must parse. A failure is recorded with EXPECT because the ASSERT macros cannot be
// used in a function that returns a value; the caller then goes on with a null value and usually
// reports a second mismatch.
JsonValue parsed(std::string_view text) {
  Result<JsonValue> result = parse_json(text);
  EXPECT_TRUE(result.ok()) << shown(text) << ": " << (result.ok() ? "" : result.message());
  return result.ok() ? std::move(result).value() : JsonValue();
}

// For texts that must be rejected. If the reader accepts one, the result starts with "parsed as"
// and shows the value, so the comparison with the expected message fails and tells what was read.
std::string failure_of(std::string_view text) {
  const Result<JsonValue> result = parse_json(text);
  return result.ok() ? "parsed as " + to_compact_json(*result) : result.message();
}

// ---------------------------------------------------------------------------
// Reading: faults and their positions
// ---------------------------------------------------------------------------

struct ErrorCase {
  // Tables whose input contains a NUL byte need the sv suffix here, since a plain literal would be
  // cut at the NUL when converted.
  std::string_view text;
  // The exact expected text. Some tables further down reuse this struct for the compact form after
  // reading or writing instead of an error message.
  std::string_view message;
};

// Lines and columns start at 1, and a line feed starts a new line. In "{\r\n  \"a\": tru\r\n}" the
// second line has two blanks, the name in columns 3 to 5, the colon in 6, a blank in 7 and "tru"
// in 8 to 10, so the carriage return that breaks the literal is at column 11.
TEST(JsonReadTest, FaultsAreNamedWithLineAndByteColumn) {
  const ErrorCase cases[] = {
      // The end comes too early; the position is just after the last byte.
      {""sv, "unexpected end of input at line 1 column 1"},
      {" \n\t "sv, "unexpected end of input at line 2 column 3"},
      {"[\n"sv, "unexpected end of input at line 2 column 1"},
      {"[1,2"sv, "unexpected end of input at line 1 column 5"},
      {"{\"a\":"sv, "unexpected end of input at line 1 column 6"},
      {"{\"a\""sv, "unexpected end of input at line 1 column 5"},
      {"\"abc"sv, "unexpected end of input at line 1 column 5"},
      {"\"ab\\"sv, "unexpected end of input at line 1 column 5"},
      {"\"\\u12"sv, "unexpected end of input at line 1 column 6"},
      {"\"\\ud800"sv, "unexpected end of input at line 1 column 8"},
      {"\"\\ud800\\"sv, "unexpected end of input at line 1 column 9"},
      {"tru"sv, "unexpected end of input at line 1 column 4"},

      // A byte that cannot start or continue what is due.
      {"@"sv, "unexpected character at line 1 column 1"},
      {"[1,]"sv, "unexpected character at line 1 column 4"},
      {"[1 2]"sv, "unexpected character at line 1 column 4"},
      {"{1:2}"sv, "unexpected character at line 1 column 2"},
      {"{\"a\" 1}"sv, "unexpected character at line 1 column 6"},
      {"{\"a\":1,}"sv, "unexpected character at line 1 column 8"},
      {"{\"a\":1]"sv, "unexpected character at line 1 column 7"},
      {"nul!"sv, "unexpected character at line 1 column 4"},
      {"True"sv, "unexpected character at line 1 column 1"},
      {"NaN"sv, "unexpected character at line 1 column 1"},
      {"\f{}"sv, "unexpected character at line 1 column 1"},
      {"\xC2\xA0{}"sv, "unexpected character at line 1 column 1"},  // no-break space is no JSON blank
      {" \xEF\xBB\xBF{}"sv, "unexpected character at line 1 column 2"},
      {"{\r\n  \"a\": tru\r\n}"sv, "unexpected character at line 2 column 11"},
      {"[\"\xC3\xA9\", x]"sv, "unexpected character at line 1 column 8"},  // columns count bytes

      // Something after the value.
      {"1 2"sv, "trailing characters at line 1 column 3"},
      {"[]x"sv, "trailing characters at line 1 column 3"},
      {"{} {}"sv, "trailing characters at line 1 column 4"},
      {"{}\n}"sv, "trailing characters at line 2 column 1"},
      {"{}\v"sv, "trailing characters at line 1 column 3"},
      {"[1] \xC3\xA9"sv, "trailing characters at line 1 column 5"},

      // Escapes: the position is the backslash of the faulty escape.
      {"\"a\\x\""sv, "invalid escape at line 1 column 3"},
      {"\"\\U0041\""sv, "invalid escape at line 1 column 2"},
      {"\"\\u12G4\""sv, "invalid escape at line 1 column 2"},
      {"\"\\u12\""sv, "invalid escape at line 1 column 2"},
      {"\"\\'\""sv, "invalid escape at line 1 column 2"},
      {"\"\\ud800\\u12x4\""sv, "invalid escape at line 1 column 8"},
      {"\"\\ud800\""sv, "unpaired surrogate escape at line 1 column 2"},
      {"\"\\udc00\""sv, "unpaired surrogate escape at line 1 column 2"},
      {"\"\\uDBFF\""sv, "unpaired surrogate escape at line 1 column 2"},
      {"\"x\\ud800\\u0041\""sv, "unpaired surrogate escape at line 1 column 3"},
      {"\"\\ud800\\ud800\""sv, "unpaired surrogate escape at line 1 column 2"},
      {"\"\\ud800\\n\""sv, "unpaired surrogate escape at line 1 column 2"},
      {"\"\\ud800x\""sv, "unpaired surrogate escape at line 1 column 2"},
      {"\"\\udc00\\ud800\""sv, "unpaired surrogate escape at line 1 column 2"},

      // Raw control characters in strings.
      {"\"a\tb\""sv, "control character in string at line 1 column 3"},
      {"\"a\nb\""sv, "control character in string at line 1 column 3"},
      {"\"\0\""sv, "control character in string at line 1 column 2"},
      {"\"\x1F\""sv, "control character in string at line 1 column 2"},
      {"{\"k\r\":1}"sv, "control character in string at line 1 column 4"},

      // Numbers: the position is where the grammar fails.
      {"01"sv, "invalid number at line 1 column 2"},
      {"-01"sv, "invalid number at line 1 column 3"},
      {"00"sv, "invalid number at line 1 column 2"},
      {"1."sv, "invalid number at line 1 column 3"},
      {"1.e5"sv, "invalid number at line 1 column 3"},
      {".5"sv, "invalid number at line 1 column 1"},
      {"-"sv, "invalid number at line 1 column 2"},
      {"-a"sv, "invalid number at line 1 column 2"},
      {"+1"sv, "invalid number at line 1 column 1"},
      {"1e"sv, "invalid number at line 1 column 3"},
      {"1e+"sv, "invalid number at line 1 column 4"},
      {"1E-x"sv, "invalid number at line 1 column 4"},
      {"[1.]"sv, "invalid number at line 1 column 4"},
      {"-Infinity"sv, "invalid number at line 1 column 2"},
      {"1e400"sv, "number out of range at line 1 column 1"},
      {"[0, -1e400]"sv, "number out of range at line 1 column 5"},
      {"1.8e308"sv, "number out of range at line 1 column 1"},
      {"{\"a\":\n 10000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000.0}"sv,
       "number out of range at line 2 column 2"},

      // UTF-8 is checked inside strings and wherever else the reader looks.
      {"\"\xC3\""sv, "invalid UTF-8 at line 1 column 2"},
      {"\"ab\xE2\x82\""sv, "invalid UTF-8 at line 1 column 4"},
      {"\"\xE2\x82"sv, "invalid UTF-8 at line 1 column 2"},
      {"\"\xC0\xAF\""sv, "invalid UTF-8 at line 1 column 2"},          // overlong "/"
      {"\"\xE0\x80\xAF\""sv, "invalid UTF-8 at line 1 column 2"},      // overlong "/"
      {"\"\xF0\x8F\xBF\xBF\""sv, "invalid UTF-8 at line 1 column 2"},  // overlong U+FFFF
      {"\"\xED\xA0\x80\""sv, "invalid UTF-8 at line 1 column 2"},      // encoded surrogate
      {"\"\xF4\x90\x80\x80\""sv, "invalid UTF-8 at line 1 column 2"},  // above U+10FFFF
      {"\"\x80\""sv, "invalid UTF-8 at line 1 column 2"},
      {"\"\xFF\""sv, "invalid UTF-8 at line 1 column 2"},
      {"{\"\xFE\":1}"sv, "invalid UTF-8 at line 1 column 3"},
      {"\xFF"sv, "invalid UTF-8 at line 1 column 1"},
      {"\xEF\xBB{}"sv, "invalid UTF-8 at line 1 column 1"},
      {"[1,\xC3]"sv, "invalid UTF-8 at line 1 column 4"},
      {"{} \x80"sv, "invalid UTF-8 at line 1 column 4"},

      {"\xEF\xBB\xBF{}"sv, "byte order mark at line 1 column 1"},
      {"\xEF\xBB\xBF"sv, "byte order mark at line 1 column 1"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(failure_of(c.text), c.message) << "input: " << shown(c.text);
  }
}

// Space, tab, carriage return and line feed may stand before, after and between tokens; form feed,
// vertical tab and no-break space are rejected in the fault table above.
TEST(JsonReadTest, AcceptsJsonBlanksAroundOneValue) {
  const std::string_view texts[] = {" \t\r\n{} \t\r\n", "\n\n1\n", "\"\"", "true", "false", "null", "[ ]", "{ }"};
  for (const std::string_view text : texts) {
    EXPECT_TRUE(parse_json(text).ok()) << "input: " << shown(text);
  }
  // The blanks between tokens leave no trace in the value, so the compact form comes out without
  // them.
  EXPECT_EQ(to_compact_json(parsed(" [ 1 , { \"a\" : [ ] } , \"x\" ] ")), R"([1,{"a":[]},"x"])");
}

// ---------------------------------------------------------------------------
// Reading: nesting depth
// ---------------------------------------------------------------------------

// `levels` containers nested inside one another: arrays, objects with member
// "k", or both in turn starting with an array.
enum class Nest { kArrays, kObjects, kMixed };

// Puts a 0 in the innermost container. For kMixed and three levels the result is [{"k":[0]}].
std::string nested(Nest kind, int levels) {
  std::string open;
  std::string close;
  for (int level = 1; level <= levels; ++level) {
    const bool array = kind == Nest::kArrays || (kind == Nest::kMixed && level % 2 == 1);
    // An array opener takes one byte and an object opener five; the column arithmetic in the depth
    // test depends on these widths.
    open += array ? "[" : "{\"k\":";
    // Closers go in at the front because the innermost container must be closed first; appending
    // them would pair brackets wrongly in the mixed case.
    close.insert(0, array ? "]" : "}");
  }
  return open + "0" + close;
}

TEST(JsonReadTest, Accepts127LevelsAndRejectsTheBracketOfThe128th) {
  struct Case {
    Nest kind;
    // Equals the bytes taken by the first 127 openers plus one.
    std::size_t column_of_128th;  // the opening bracket of level 128
  };
  // Objects: 127 * 5 + 1 = 636. Mixed: levels 1 to 127 hold 64 arrays and 63 objects, so 64 + 315
  // + 1 = 380. A change to the member name in nested() changes both.
  const Case cases[] = {{Nest::kArrays, 128}, {Nest::kObjects, 127 * 5 + 1}, {Nest::kMixed, 64 + 63 * 5 + 1}};
  for (const Case& c : cases) {
    const std::string deepest_allowed = nested(c.kind, 127);
    const Result<JsonValue> allowed = parse_json(deepest_allowed);
    // Must be fatal, because the next check dereferences the result.
    ASSERT_TRUE(allowed.ok()) << "kind " << static_cast<int>(c.kind) << ": " << allowed.message();
    // nested() emits no blanks, so the compact form has to reproduce the input exactly; this shows
    // that no level was dropped.
    EXPECT_EQ(to_compact_json(*allowed), deepest_allowed);

    // One level more must fail at the opening bracket itself, before anything inside it is looked
    // at.
    EXPECT_EQ(failure_of(nested(c.kind, 128)),
              "nesting too deep at line 1 column " + std::to_string(c.column_of_128th))
        << "kind " << static_cast<int>(c.kind);
  }
  // An empty container counts as a level too.
  EXPECT_EQ(failure_of(std::string(127, '[') + "{}" + std::string(127, ']')),
            "nesting too deep at line 1 column 128");
}

TEST(JsonReadTest, VeryDeepInputStopsAtTheLimit) {
  // Recursing or allocating per level here would exhaust the stack long before the end.
  EXPECT_EQ(failure_of(std::string(100000, '[')), "nesting too deep at line 1 column 128");
  // Each opener is five bytes, so the 128th brace is at 127 * 5 + 1 = 636. Neither this text nor
  // the array one is ever closed: a reader without the limit would report an early end instead.
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_EQ(failure_of(objects), "nesting too deep at line 1 column 636");
}

// ---------------------------------------------------------------------------
// Reading: numbers
// ---------------------------------------------------------------------------

TEST(JsonReadTest, NumbersKeepTheirKindAndValue) {
  struct Case {
    std::string_view text;
    // The kind is checked apart from the text because the text can hide it: "0" and "-0" both
    // print as 0 but have different types.
    Type type;
    std::string_view compact;
  };
  // A text without fraction or exponent stays an integer while it fits in 64 bits: unsigned
  // without a minus sign, signed with one. One step past either limit it becomes a double, so
  // 18446744073709551616 prints as 1.8446744073709552e+19. A fraction or exponent makes it a
  // double even if the value is whole, and a value too small for a double becomes a zero that
  // keeps its sign rather than an error.
  const Case cases[] = {
      {"0", Type::number_unsigned, "0"},
      {"-0", Type::number_integer, "0"},
      {"7", Type::number_unsigned, "7"},
      {"-7", Type::number_integer, "-7"},
      {"18446744073709551615", Type::number_unsigned, "18446744073709551615"},
      {"18446744073709551616", Type::number_float, "1.8446744073709552e+19"},
      {"9223372036854775808", Type::number_unsigned, "9223372036854775808"},
      {"-9223372036854775808", Type::number_integer, "-9223372036854775808"},
      {"-9223372036854775809", Type::number_float, "-9.223372036854776e+18"},
      {"123456789012345678901234567890", Type::number_float, "1.2345678901234568e+29"},
      {"1.5", Type::number_float, "1.5"},
      {"12.0", Type::number_float, "12.0"},
      {"-0.0", Type::number_float, "-0.0"},
      {"1e2", Type::number_float, "100.0"},
      {"1E+2", Type::number_float, "100.0"},
      {"-1e-2", Type::number_float, "-0.01"},
      {"0.1", Type::number_float, "0.1"},
      {"0e999999999999999999", Type::number_float, "0.0"},
      {"1e-400", Type::number_float, "0.0"},
      {"-1e-400", Type::number_float, "-0.0"},
      {"0.0000000000000000000000000000000000000000000000000001e-300", Type::number_float, "0.0"},
      {"5e-324", Type::number_float, "5e-324"},
      {"1.7976931348623157e308", Type::number_float, "1.7976931348623157e+308"},
      {"0.30000000000000004", Type::number_float, "0.30000000000000004"},
      {"1.00000000000000000000000000000001", Type::number_float, "1.0"},
  };
  for (const Case& c : cases) {
    const JsonValue value = parsed(c.text);
    EXPECT_EQ(value.type(), c.type) << "input: " << c.text;
    EXPECT_EQ(to_compact_json(value), c.compact) << "input: " << c.text;
  }
  // Read the extremes as numbers too, so that a matching pair of mistakes in reader and writer
  // cannot cancel out.
  EXPECT_EQ(parsed("18446744073709551615").get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parsed("-9223372036854775808").get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  // The sign bit has to be tested directly, because -0.0 == 0.0 is true.
  EXPECT_TRUE(std::signbit(parsed("-1e-400").get<double>()));
  EXPECT_EQ(parsed("0.1").get<double>(), 0.1);
  // This decimal lies between the largest subnormal and the smallest normal double, so a small
  // rounding error in the conversion would pick the wrong neighbour.
  EXPECT_EQ(parsed("2.2250738585072011e-308").get<double>(), 2.2250738585072011e-308);
}

// ---------------------------------------------------------------------------
// Reading: strings
// ---------------------------------------------------------------------------

TEST(JsonReadTest, StringEscapesAndUtf8) {
  struct Case {
    std::string_view text;
    std::string_view value;
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0000")", "\0"sv},
      {R"("a\u0000b")", "a\0b"sv},
      {R"("\u001f\u0041\u00e9\u00E9")", "\x1F" "A\xC3\xA9\xC3\xA9"},
      {R"("\u20ac\uffff")", "\xE2\x82\xAC\xEF\xBF\xBF"},
      {R"("\ud83d\ude00\uD83D\uDE00")", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"\"a/b\x7F\"", "a/b\x7F"},
      {"\"\"", ""},
  };
  for (const Case& c : cases) {
    const JsonValue value = parsed(c.text);
    // get_ref throws on a value of another type, so a wrong type has to end the test here.
    ASSERT_TRUE(value.is_string()) << "input: " << shown(c.text);
    EXPECT_EQ(value.get_ref<const std::string&>(), c.value) << "input: " << shown(c.text);
  }
  // Member names go through the same decoding as values; the lookup uses the decoded bytes, not
  // the escaped spelling.
  const JsonValue keyed = parsed(R"({"\u00e9\n":1})");
  EXPECT_NE(find_member(keyed, "\xC3\xA9\n"), nullptr);
}

// ---------------------------------------------------------------------------
// Objects: member order and repeated names
// ---------------------------------------------------------------------------

TEST(JsonObjectTest, MembersAreOrderedByKeyBytes) {
  const JsonValue value = parsed(
      R"({"b":1,"\u00e9":2,"ab":3,"a.b":4,"Z":5,"a\u0000":6,"":7,"a":8,"\u007f":9})");
  EXPECT_EQ(to_compact_json(value),
            "{\"\":7,\"Z\":5,\"a\":8,\"a\\u0000\":6,\"a.b\":4,\"ab\":3,\"b\":1,\"\x7F\":9,\"\xC3\xA9\":2}");

  // An object filled in code follows the same order whatever the order of insertion, so
  // "maxH1Words" comes out before "maxParagraphWords" although it was added later.
  JsonValue built = JsonValue::object();
  built["website.maxParagraphWords"] = 80;
  built["writing.guidance"] = "x";
  built["website.maxH1Words"] = 12;
  built["writing.blockedTerms"] = JsonValue::array();
  EXPECT_EQ(to_compact_json(built),
            R"({"website.maxH1Words":12,"website.maxParagraphWords":80,"writing.blockedTerms":[],"writing.guidance":"x"})");
}

TEST(JsonObjectTest, RepeatedKeyKeepsTheLastValue) {
  const ErrorCase cases[] = {
      // text, compact form after reading
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"a":{"x":1},"a":[2]})", R"({"a":[2]})"},
      {R"([{"k":1,"k":{"k":2,"k":3}}])", R"([{"k":{"k":3}}])"},
      {R"({"\u0061":1,"a":2})", R"({"a":2})"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(to_compact_json(parsed(c.text)), c.message) << "input: " << c.text;
  }
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

TEST(JsonWriteTest, StringEscapes) {
  // Appending one character at a time keeps the leading NUL; building the string from a C literal
  // would stop there.
  std::string all_controls;
  for (int c = 0; c < 0x20; ++c) all_controls += static_cast<char>(c);
  EXPECT_EQ(to_compact_json(JsonValue(all_controls)),
            R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
            R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f")");
  // Above the control range just the quote and the backslash are escaped. The slash, 0x7F, U+2028
  // and other non-ASCII characters are written as they are.
  EXPECT_EQ(to_compact_json(JsonValue("q\"b\\s/d\x7F\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80")),
            "\"q\\\"b\\\\s/d\x7F\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80\"");

  // Member names are escaped by the same rules as string values, in both layouts.
  JsonValue keyed = JsonValue::object();
  keyed["a\"\n\x01"] = "\t";
  EXPECT_EQ(to_compact_json(keyed), R"({"a\"\n\u0001":"\t"})");
  EXPECT_EQ(to_pretty_json(keyed), "{\n  \"a\\\"\\n\\u0001\": \"\\t\"\n}");
}

TEST(JsonWriteTest, InvalidUtf8BuiltInCodeIsReplacedNotThrown) {
  // A sequence that starts well and breaks off gives one U+FFFD, and the byte that broke it is
  // read afresh: F0 9F 98 C3 A9 becomes one replacement followed by the intact C3 A9. ED A0 80
  // gives three, because A0 may not follow ED and each byte then stands alone.
  const ErrorCase cases[] = {
      // string bytes, compact form
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},              // truncated at the end: one replacement
      {"\xE2\x82x", "\"\xEF\xBF\xBDx\""},
      {"\xF0\x9F\x98\xC3\xA9", "\"\xEF\xBF\xBD\xC3\xA9\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an invalid lead byte stands alone
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\n\x80\"", "\"\\n\xEF\xBF\xBD\\\"\""},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(to_compact_json(JsonValue(std::string(c.text))), c.message) << "input: " << shown(c.text);
  }
}

TEST(JsonWriteTest, StringsMatchTheLibraryEscapingOnRandomBytes) {
  // The JSON library's own writer, with replacement of invalid UTF-8, is an
  // independent oracle for escaping and replacement.
  static constexpr unsigned char kAlphabet[] = {0x00, 0x08, 0x0A, 0x1F, 0x20, '"',  '\\', '/',  'a',  0x7F, 0x80,
                                                0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF,
                                                0xF0, 0xF4, 0xF5, 0xFF};
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(20240607);
  // The upper bound is inclusive, hence the minus one; sizeof equals the number of entries because
  // each is one byte.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 1);
  std::uniform_int_distribution<int> length(0, 8);
  // The alphabet is mostly bytes at the edges of the UTF-8 ranges and characters that need
  // escaping, so strings of at most eight bytes often contain valid, truncated and overlong
  // sequences next to each other.
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // The length is drawn once, when the loop starts; a draw of 0 tests the empty string.
    for (int i = length(random); i > 0; --i) text += static_cast<char>(kAlphabet[pick(random)]);
    const JsonValue value(text);
    // An indent of -1 asks for the compact form and false leaves non-ASCII text unescaped, which
    // matches the writer under test. Without the replace handler dump() would throw on invalid
    // UTF-8.
    ASSERT_EQ(to_compact_json(value), value.dump(-1, ' ', false, JsonValue::error_handler_t::replace))
        << "input: " << shown(text);
  }
}

TEST(JsonWriteTest, DoublesUseTheShortestDigitsAndStayDoubles) {
  struct Case {
    double value;
    std::string_view compact;
  };
  // Whole values keep a ".0" so that they read back as doubles and not as integers. The table
  // fixes the switch of notation: 1e14 is still written out while 1e15 has an exponent, and 0.0001
  // is written out while 1e-5 becomes 1e-05, with at least two exponent digits.
  const Case cases[] = {
      {12.0, "12.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {100.0, "100.0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {123456.789, "123456.789"},
      {1e14, "100000000000000.0"},
      {1e15, "1e+15"},
      {1.5e21, "1.5e+21"},
      {1e100, "1e+100"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {1e-5, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      // Values where a digit generator without the shortest guarantee emits one digit too many.
      {-3.556169393814842e-26, "-3.556169393814842e-26"},
      {6.137688561080735e-109, "6.137688561080735e-109"},
      {-3.407736226711167e16, "-3.407736226711167e+16"},
      // Not finite: no JSON form that reads back.
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_compact_json(JsonValue(c.value)), c.compact) << "value " << c.compact;
    // A scalar has no members to indent, so both layouts must give the same text.
    EXPECT_EQ(to_pretty_json(JsonValue(c.value)), c.compact) << "value " << c.compact;
  }
}

TEST(JsonWriteTest, EveryFiniteDoubleReadsBackBitForBit) {
  // Random bit patterns, unlike random values from a range, spread over all exponents and both
  // signs and can also hit subnormals.
  std::mt19937_64 random(77);
  for (int round = 0; round < 200000; ++round) {
    const std::uint64_t bits = random();
    double value = 0;
    // Copying the bytes is a defined way to view an integer's bits as a double; a pointer cast
    // would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    // Infinities and NaNs are written as null and cannot read back as numbers, so they are left
    // out.
    if (!std::isfinite(value)) continue;
    const std::string text = to_compact_json(JsonValue(value));
    const Result<JsonValue> back = parse_json(text);
    // The type check catches a whole-valued double that was written without its ".0" and came back
    // as an integer.
    ASSERT_TRUE(back.ok() && back->is_number_float()) << text;
    const double read = back->get<double>();
    // Compares bits because == would accept 0.0 in place of -0.0.
    ASSERT_EQ(std::memcmp(&read, &value, sizeof value), 0) << text;
  }
}

TEST(JsonWriteTest, PrettyAndCompactLayout) {
  // The members are given out of order on purpose, so that the expected texts below show the
  // sorting as well as the layout.
  const JsonValue value = parsed(R"({"d":[true,false],"b":[1,{"x":null},[],{}],"a":{},"c":"t","e":-1.5})");
  EXPECT_EQ(to_compact_json(value), R"({"a":{},"b":[1,{"x":null},[],{}],"c":"t","d":[true,false],"e":-1.5})");
  EXPECT_EQ(to_pretty_json(value),
            "{\n"
            "  \"a\": {},\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": null\n"
            "    },\n"
            "    [],\n"
            "    {}\n"
            "  ],\n"
            "  \"c\": \"t\",\n"
            "  \"d\": [\n"
            "    true,\n"
            "    false\n"
            "  ],\n"
            "  \"e\": -1.5\n"
            "}");
  // Empty containers stay on one line at the top level, just as the nested [] and {} do above.
  EXPECT_EQ(to_pretty_json(JsonValue::object()), "{}");
  EXPECT_EQ(to_pretty_json(JsonValue::array()), "[]");
  EXPECT_EQ(to_pretty_json(JsonValue("a b")), "\"a b\"");
  EXPECT_EQ(to_compact_json(JsonValue()), "null");
}

// ---------------------------------------------------------------------------
// Round trips
// ---------------------------------------------------------------------------

const std::string_view kRoundTripTexts[] = {
    R"({"global":{"website.maxH1Words":12,"writing.blockedTerms":["synergy","leverage"]},"projects":{"C:\\work\\site":{"website.maxParagraphWords":80}},"version":1})",
    R"([0,-0,1.5,-2.25e-7,1e300,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809,12.0])",
    R"(["\u0000\u001f\"\\\/\b\f\n\r\t","\u00e9\u20ac\ud83d\ude00","\u007f","a\u2028b"])",
    R"({"":{"":[[],{},[{}]]},"x":null,"y":true,"z":false})",
    "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
    "[[[[[[[[[[\"deep\"]]]]]]]]]]",
    "42",
};

// Checks both the value and the text after a second reading. Equality of values alone is too weak,
// since the library compares numbers across kinds: "-0" is read as a signed integer, written as
// "0" and read back as unsigned, yet counts as equal. Comparing texts would show 12.0 turning into
// 12.
TEST(JsonRoundTripTest, CompactAndPrettyTextsReadBackEqual) {
  for (const std::string_view text : kRoundTripTexts) {
    const JsonValue value = parsed(text);
    const std::string compact = to_compact_json(value);
    const std::string pretty = to_pretty_json(value);
    EXPECT_EQ(parsed(compact), value) << "input: " << shown(text);
    EXPECT_EQ(parsed(pretty), value) << "input: " << shown(text);
    EXPECT_EQ(to_compact_json(parsed(compact)), compact) << "input: " << shown(text);
    EXPECT_EQ(to_pretty_json(parsed(pretty)), pretty) << "input: " << shown(text);
  }
}

// Searches the whole tree and stops at the first double. Iterating over an object visits its
// member values, and an empty container yields false.
bool holds_double(const JsonValue& value) {
  if (!value.is_structured()) return value.is_number_float();
  for (const JsonValue& item : value) {
    if (holds_double(item)) return true;
  }
  return false;
}

TEST(JsonRoundTripTest, LayoutMatchesTheLibraryWriterWithoutDoubles) {
  // Where the library's writer is exact (everything but doubles), both forms
  // agree with it byte for byte.
  for (const std::string_view text : kRoundTripTexts) {
    const JsonValue value = parsed(text);
    // Skips the list of mixed numbers, the one sample text that contains doubles; for those the
    // two writers need not agree on the digits.
    if (holds_double(value)) continue;
    // The arguments select the layout: -1 for no line breaks, 2 for a two-space indent, and false
    // to keep non-ASCII characters unescaped.
    EXPECT_EQ(to_compact_json(value), value.dump(-1, ' ', false)) << "input: " << shown(text);
    EXPECT_EQ(to_pretty_json(value), value.dump(2, ' ', false)) << "input: " << shown(text);
  }
}

// ---------------------------------------------------------------------------
// Member helpers
// ---------------------------------------------------------------------------

TEST(JsonHelpersTest, FindMemberAndStringMember) {
  const JsonValue object = parsed(R"({"a":"text","n":1,"a\u0000b":"nul"})");
  ASSERT_NE(find_member(object, "n"), nullptr);
  // The parsed 1 is unsigned while JsonValue(1) is signed; they are equal because the library
  // compares numbers by value.
  EXPECT_EQ(*find_member(object, "n"), JsonValue(1));
  EXPECT_EQ(find_member(object, "missing"), nullptr);
  // Names are matched with regard to case.
  EXPECT_EQ(find_member(object, "A"), nullptr);
  // A value that is not an object gives a null pointer instead of an exception, even when an array
  // element or the string itself equals the name.
  EXPECT_EQ(find_member(parsed(R"(["a"])"), "a"), nullptr);
  EXPECT_EQ(find_member(JsonValue("a"), "a"), nullptr);
  EXPECT_EQ(find_member(JsonValue(), "a"), nullptr);

  ASSERT_NE(string_member(object, "a"), nullptr);
  EXPECT_EQ(*string_member(object, "a"), "text");
  ASSERT_NE(string_member(object, "a\0b"sv), nullptr);  // the key is not cut at U+0000
  EXPECT_EQ(*string_member(object, "a\0b"sv), "nul");
  // A member of another type gives the same null as a missing one, so a caller cannot tell the two
  // apart from this result.
  EXPECT_EQ(string_member(object, "n"), nullptr);
  EXPECT_EQ(string_member(object, "missing"), nullptr);
  EXPECT_EQ(string_member(JsonValue::array(), "a"), nullptr);
}

TEST(JsonHelpersTest, DigitsOnlyIntegerAcceptsOnlyUnsignedDigits) {
  struct Case {
    std::string_view text;
    // Empty means the value is refused, which differs from an accepted 0.
    std::optional<std::uint64_t> integer;
  };
  // The kind chosen by the reader decides, not the numeric value: "-0" is refused as a signed
  // integer, "1.0" and "1e0" as doubles, and 18446744073709551616 because it no longer fits in 64
  // bits and was read as a double.
  const Case cases[] = {
      {"0", 0},
      {"1", 1},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"-0", std::nullopt},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"1e0", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"\"1\"", std::nullopt},
      {"true", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digits_only_integer(parsed(c.text)), c.integer) << "input: " << c.text;
  }
}

}  // namespace
}  // namespace vs
