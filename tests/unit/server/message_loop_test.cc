/*
 * Drives run_message_loop with in-memory streams and compares the bytes it writes with complete
 * JSON lines, so key order and the closing line feed count too. Input passes through StringInput,
 * which hands it over in reads of limited size, and the answers gather in StringOutput. Tests that
 * care only about the text go through run(). Those that need a failing stream, or the write and
 * flush counts, build the two streams themselves.
 */
#include "server/message_loop.h"

#include <gtest/gtest.h>

#include "tests/unit/server/unsaved_store.h"
#include "tests/unit/server/stream_fakes.h"

namespace vs {
namespace {

using testing::unsaved_store;

using testing::StringInput;
using testing::StringOutput;

constexpr std::string_view kParseError =
    R"({"error":{"code":-32700,"message":"Invalid JSON"},"id":null,"jsonrpc":"2.0"})" "\n";

// The id is spliced in as raw JSON, so a string id would have to bring its own quotes.
std::string ping_answer(std::string_view id) {
  return std::string(R"({"id":)") + std::string(id) + R"(,"jsonrpc":"2.0","result":{}})" "\n";
}

// The default chunk of 7 bytes is shorter than a ping request, so such a line arrives over several
// reads.
std::string run(std::string input, std::size_t chunk = 7) {
  SettingsStore document = unsaved_store();
  StringInput in(std::move(input), chunk);
  StringOutput out;
  run_message_loop(document, in, out);
  return out.text;
}

TEST(MessageLoop, ParseErrorLineIs76BytesBeforeItsLineFeed) {
  const std::string answer = run("x\n");
  // 76 bytes of JSON and the line feed make 77. The number is checked apart from the text, so a
  // slip in kParseError itself would show.
  EXPECT_EQ(answer.size(), 77u);
  EXPECT_EQ(answer, kParseError);
}

// A line that does not parse costs one error answer and the loop goes on; invalid UTF-8 stops it,
// so the ping after it gets no answer. A raw carriage return is white space between JSON tokens
// but an error inside a string, while the escaped \r is valid there.
TEST(MessageLoop, LinesAndTheirAnswers) {
  const std::string ping1 = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"empty input", "", ""},
      {"blank lines", "\n   \n\t\r\n", ""},
      {"unicode white space only", "\xC2\xA0\xE3\x80\x80\n", ""},
      {"request", ping1 + "\n", ping_answer("1")},
      {"crlf", ping1 + "\r\n", ping_answer("1")},
      {"last line without line feed", ping1, ping_answer("1")},
      {"inner carriage return is json white space", "{\"id\":1,\r\"method\":\"ping\"}\r\n",
       ping_answer("1")},
      {"carriage return inside a string", "{\"id\":1,\"method\":\"pi\rng\"}\n" + ping1 + "\n",
       std::string(kParseError) + ping_answer("1")},
      {"carriage return inside a string, crlf", "{\"id\":1,\"method\":\"pi\rng\"}\r\n",
       std::string(kParseError)},
      {"crlf after a string ending in an escaped carriage return",
       "{\"id\":1,\"method\":\"ping\",\"params\":{\"x\":\"a\\r\"}}\r\n", ping_answer("1")},
      {"bare word then request", "hello\n" + ping1 + "\n",
       std::string(kParseError) + ping_answer("1")},
      {"object followed by text", ping1 + " x\n", std::string(kParseError)},
      {"byte order mark", "\xEF\xBB\xBF" + ping1 + "\n", std::string(kParseError)},
      {"two values", ping1 + ping1 + "\n", std::string(kParseError)},
      {"notification gets nothing", R"({"method":"ping"})" "\n" + ping1 + "\n", ping_answer("1")},
      {"invalid utf-8 ends the loop", "\"\xFF\"\n" + ping1 + "\n", ""},
      {"answers before invalid utf-8 stay", ping1 + "\n\xC0\x80\n" + ping1 + "\n", ping_answer("1")},
  };
  for (const Case& c : cases) {
    // One-byte reads split CRLF pairs and multi-byte characters. With 65536 the whole input comes
    // in one read, so the lines after the first must be kept from the same buffer.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      EXPECT_EQ(run(c.input, chunk), c.expected) << c.name << " (chunk " << chunk << ")";
    }
  }
}

TEST(MessageLoop, NestingLimit) {
  // The outer object is one level, hence depth - 1 arrays: nested(3) holds "x":[[]]. The depth
  // must be at least 1, or the count passed to std::string turns into a huge number.
  const auto nested = [](int depth) {
    return R"({"id":1,"method":"nope","x":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}\n";
  };
  // "Method not found" shows that the line was parsed and got as far as choosing a method.
  const std::string not_found =
      R"({"error":{"code":-32601,"message":"Method not found"},"id":1,"jsonrpc":"2.0"})" "\n";
  EXPECT_EQ(run(nested(127), 65536), not_found);
  EXPECT_EQ(run(nested(128), 65536), kParseError);
}

TEST(MessageLoop, OverlongLineIsAnsweredAndSkippedWithoutEndingTheLoop) {
  const std::string ping1 = R"({"id":1,"method":"ping"})";
  // Exactly at the cap of 16 MiB (carriage return included) the line is read as usual.
  std::string at_cap = ping1 + std::string(16777216 - ping1.size() - 1, ' ') + "\r";
  EXPECT_EQ(run(at_cap + "\n", 65536), ping_answer("1"));
  // No carriage return this time: the padding alone brings the line to 16777217 bytes, one over
  // the cap.
  std::string over_cap = ping1 + std::string(16777217 - ping1.size(), ' ');
  // One error stands for the whole long line, and reading resumes after its line feed.
  EXPECT_EQ(run(over_cap + "\n" + ping1 + "\n", 65536), std::string(kParseError) + ping_answer("1"));
  // Input that ends before any line feed still gets its single error.
  EXPECT_EQ(run(over_cap, 65536), kParseError);
}

TEST(MessageLoop, ReadErrorEndsQuietlyWithoutTheLine) {
  SettingsStore document = unsaved_store();
  // The request is whole but has no line feed. At a normal end of input it would be answered;
  // after a read error it is dropped.
  StringInput in(R"({"id":1,"method":"ping"})", 64, /*fail_at_end=*/true);
  StringOutput out;
  run_message_loop(document, in, out);
  EXPECT_EQ(out.text, "");
}

TEST(MessageLoop, FailedWriteEndsTheLoop) {
  SettingsStore document = unsaved_store();
  std::string input;
  for (int i = 0; i < 5; ++i) input += R"({"id":1,"method":"ping"})" "\n";
  StringInput in(input, 64);
  // Five requests come in, but the third write is refused, so two answers remain.
  StringOutput out(/*accept_writes=*/2);
  run_message_loop(document, in, out);
  EXPECT_EQ(out.text, ping_answer("1") + ping_answer("1"));
  EXPECT_EQ(out.writes, 2);
}

TEST(MessageLoop, EachAnswerIsOneWriteFollowedByAFlush) {
  SettingsStore document = unsaved_store();
  StringInput in(R"({"id":1,"method":"ping"})" "\n" R"({"id":2,"method":"ping"})" "\n", 3);
  StringOutput out;
  run_message_loop(document, in, out);
  EXPECT_EQ(out.writes, 2);
  EXPECT_EQ(out.flushes, 2);
}

}  // namespace
}  // namespace vs
