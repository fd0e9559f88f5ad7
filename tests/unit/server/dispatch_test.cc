/*
 * Sends request lines through dispatch_request and compares the whole response as compact JSON
 * text, so member order, number form and escaping are all part of what is checked. A request whose
 * params._meta carries a protocol version is answered by the rules of the stateless era; others
 * follow the older handshake rules, where ping and initialize exist and server/discover does not.
 * The helpers build request and error text for the stateless tests, which share id 9. The final
 * tests pin the tool catalogue and the envelope around tool results.
 */
#include "server/dispatch.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "server/tools.h"
#include "tests/unit/server/unsaved_store.h"

namespace vs {
namespace {

using testing::unsaved_store;

std::string answer(std::string_view line) {
  SettingsStore document = unsaved_store();
  Result<JsonValue> request = parse_json(line);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the next line leaves before the missing request is read.
  EXPECT_TRUE(request.ok()) << line;
  if (!request.ok()) return "<unparsable>";
  std::optional<JsonValue> response = dispatch_request(document, *request);
  return response ? to_compact_json(*response) : "<none>";
}

// The client asks for a protocol version the server does not have. It gets no error but the
// server's own 2025-06-18, leaving the client to decide whether to go on.
TEST(Dispatch, Initialize) {
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})"),
            R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"instructions":"Settings stores )"
            R"(preferences locally. Inspect settings relevant to a request; use exact static HTML checks )"
            R"(for release gates. AGENTS.md sync previews by default. User instructions and )"
            R"(higher-priority rules take precedence.","protocolVersion":"2025-06-18","serverInfo":)"
            R"({"name":"Velmora Settings","version":"0.1.0"}}})");
}

// The id is kept as a JSON value, not turned into a string or a double: 18446744073709551615 is
// the largest unsigned 64-bit number and would lose digits as a double, and "7" must stay distinct
// from 7.
TEST(Dispatch, IdIsEchoedWithItsTypeAndValue) {
  const char* ids[] = {"1", "-7", "18446744073709551615", "1.5", "\"7\"", "null", "true",
                       "[1,{\"a\":null}]", "{\"b\":2,\"a\":1}", "\"\\u00e9\\u0001\""};
  const char* echoed[] = {"1", "-7", "18446744073709551615", "1.5", "\"7\"", "null", "true",
                          "[1,{\"a\":null}]", "{\"a\":1,\"b\":2}", "\"\xC3\xA9\\u0001\""};
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(answer(std::string(R"({"method":"ping","id":)") + ids[i] + "}"),
              std::string(R"({"id":)") + echoed[i] + R"(,"jsonrpc":"2.0","result":{}})")
        << ids[i];
  }
}

// Method names match exactly, so a capital letter or a leading space is enough to miss. A missing
// or non-string method gets the same answer as an unknown one, and so does a notification name
// sent with an id, since the id asks for a response.
TEST(Dispatch, MethodNotFound) {
  const char* requests[] = {
      R"({"id":2,"method":"nope"})",       R"({"id":2,"method":"Ping"})",
      R"({"id":2,"method":" ping"})",      R"({"id":2,"method":"tools/List"})",
      R"({"id":2})",                       R"({"id":2,"method":5})",
      R"({"id":2,"method":null})",         R"({"id":2,"method":""})",
      R"({"id":2,"method":"notifications/initialized"})",
  };
  for (const char* request : requests) {
    EXPECT_EQ(answer(request),
              R"({"error":{"code":-32601,"message":"Method not found"},"id":2,"jsonrpc":"2.0"})")
        << request;
  }
}

// Without an id even a known method stays unanswered, and an array is not unpacked as a batch. An
// id that is present but null does count as an id, as the echo test above shows.
TEST(Dispatch, NoAnswerWithoutAnObjectWithAnId) {
  const char* messages[] = {
      R"({"method":"ping"})",  R"({"method":"tools/call","params":{"name":"get_settings"}})",
      R"([{"id":1,"method":"ping"}])", "[]", "5", "\"ping\"", "null", "true",
  };
  for (const char* message : messages) EXPECT_EQ(answer(message), "<none>") << message;
}

// A request claiming 1.0 is served like any other, and the response states 2.0 regardless.
TEST(Dispatch, JsonrpcMemberIsNeverRead) {
  EXPECT_EQ(answer(R"({"id":3,"method":"ping","jsonrpc":"1.0"})"),
            R"({"id":3,"jsonrpc":"2.0","result":{}})");
}

// A request of the stateless era (2026-07-28): `meta` is the whole
// params._meta text, `params` any further params members (with a comma after).
std::string stateless(std::string_view method, std::string_view meta, std::string_view params = "") {
  // Both texts are pasted in unchanged, so the caller must supply valid JSON and end params with a
  // comma. This also lets a test pass a _meta of any shape.
  return std::string(R"({"jsonrpc":"2.0","id":9,"method":")") + std::string(method) + R"(","params":{)" +
         std::string(params) + R"("_meta":)" + std::string(meta) + "}}";
}

// A complete _meta, used wherever the test is about something other than _meta itself.
constexpr std::string_view kMeta =
    R"({"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("io.modelcontextprotocol/clientCapabilities":{},)"
    R"("io.modelcontextprotocol/clientInfo":{"name":"t","version":"1"}})";
// Has no outer braces because it is pasted in as the first member of a result. It comes first
// there since members are sorted and the underscore precedes the lowercase letters.
constexpr std::string_view kServerInfoMeta =
    R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"Velmora Settings","version":"0.1.0"}})";

// The message is inserted without escaping, so it must hold no quotes or backslashes. The id
// matches the one that stateless() sends.
std::string error_line(int code, std::string_view message) {
  return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + std::string(message) +
         R"("},"id":9,"jsonrpc":"2.0"})";
}

// No initialize goes before this request, and the new store in answer() could not remember one.
// The ttlMs of 3600000 milliseconds is one hour.
TEST(StatelessEra, DiscoverNeedsNoHandshake) {
  EXPECT_EQ(answer(stateless("server/discover", kMeta)),
            std::string(R"({"id":9,"jsonrpc":"2.0","result":{)") + std::string(kServerInfoMeta) +
                R"(,"cacheScope":"public","capabilities":{"tools":{}},"instructions":"Settings stores )"
                R"(preferences locally. Inspect settings relevant to a request; use exact static HTML checks )"
                R"(for release gates. AGENTS.md sync previews by default. User instructions and )"
                R"(higher-priority rules take precedence.","resultType":"complete",)"
                R"("supportedVersions":["2026-07-28"],"ttlMs":3600000}})");
}

TEST(StatelessEra, ToolResultsAndCatalogueKeepTheirContent) {
  // Taken from the builder so that this test checks only the members added around the catalogue; a
  // changed description then breaks one test instead of two.
  const std::string catalogue = to_compact_json(build_tool_catalogue());  // pinned by ExactDescriptors
  EXPECT_EQ(answer(stateless("tools/list", kMeta, R"("cursor":"x",)")),
            std::string(R"({"id":9,"jsonrpc":"2.0","result":{)") + std::string(kServerInfoMeta) +
                R"(,"cacheScope":"public","resultType":"complete","tools":)" + catalogue +
                R"(,"ttlMs":3600000}})");
  // A tool call gains the server info and resultType but, unlike the catalogue, no cacheScope or
  // ttlMs. The failed tool is still a result with isError set, not a JSON-RPC error.
  EXPECT_EQ(answer(stateless("tools/call", kMeta, R"("name":"nope","arguments":{},)")),
            std::string(R"({"id":9,"jsonrpc":"2.0","result":{)") + std::string(kServerInfoMeta) +
                R"(,"content":[{"text":"Unknown tool","type":"text"}],"isError":true,)"
                R"("resultType":"complete"}})");
}

// Each request is wrong in a chosen way, and the error shows which check spoke first.
TEST(StatelessEra, Refusals) {
  const std::string not_found = error_line(-32601, "Method not found");
  const std::string no_capabilities =
      error_line(-32602, "_meta io.modelcontextprotocol/clientCapabilities is required");
  const std::string bad_capabilities =
      error_line(-32602, "_meta io.modelcontextprotocol/clientCapabilities must be an object");
  const std::string bad_version = error_line(-32602, "_meta io.modelcontextprotocol/protocolVersion must be a string");
  // The data member repeats the requested version exactly and lists the supported ones, so a
  // client can choose another without a further request.
  auto unsupported = [](std::string_view requested) {
    return std::string(R"({"error":{"code":-32022,"data":{"requested":")") + std::string(requested) +
           R"(","supported":["2026-07-28"]},"message":"Unsupported protocol version"},"id":9,"jsonrpc":"2.0"})";
  };
  const std::string version_only = R"({"io.modelcontextprotocol/protocolVersion":"2026-07-28"})";
  // Keeps the version valid, so the capabilities are the only thing left to refuse; with_version
  // below does the reverse.
  auto with_capabilities = [](std::string_view capabilities) {
    return std::string(R"({"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
                       R"("io.modelcontextprotocol/clientCapabilities":)") +
           std::string(capabilities) + "}";
  };
  auto with_version = [](std::string_view version) {
    return std::string(R"({"io.modelcontextprotocol/clientCapabilities":{},)"
                       R"("io.modelcontextprotocol/protocolVersion":)") +
           std::string(version) + "}";
  };
  // Some cases are wrong twice to fix the order of checks: ping with an empty version reports the
  // version, and nope without capabilities reports the method. A version of the wrong type, such
  // as the number 20260728, gets -32602, while a string that is not supported gets -32022. Strings
  // are not trimmed, so a leading space makes the version unsupported.
  const std::pair<std::string, std::string> cases[] = {
      // Gone from this era, or never known.
      {stateless("ping", kMeta), not_found},
      {stateless("initialize", kMeta, R"("protocolVersion":"2025-06-18","capabilities":{},)"), not_found},
      {stateless("logging/setLevel", kMeta, R"("level":"info",)"), not_found},
      {stateless("resources/list", kMeta), not_found},
      {stateless("Server/discover", kMeta), not_found},
      // The version is judged before the method; the method before the capabilities.
      {stateless("server/discover", with_version(R"("2025-06-18")")), unsupported("2025-06-18")},
      {stateless("tools/list", with_version(R"("2026-07-29")")), unsupported("2026-07-29")},
      {stateless("ping", with_version(R"("")")), unsupported("")},
      {stateless("tools/call", with_version(R"(" 2026-07-28")")), unsupported(" 2026-07-28")},
      {stateless("tools/list", with_version("20260728")), bad_version},
      {stateless("nope", with_version("null")), bad_version},
      {stateless("tools/list", with_version(R"(["2026-07-28"])")), bad_version},
      {stateless("nope", version_only), not_found},
      {stateless("server/discover", version_only), no_capabilities},
      {stateless("tools/call", version_only, R"("name":"get_settings",)"), no_capabilities},
      {stateless("tools/list", with_capabilities("null")), bad_capabilities},
      {stateless("tools/list", with_capabilities("[]")), bad_capabilities},
      {stateless("tools/list", with_capabilities(R"("tools")")), bad_capabilities},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(answer(request), expected) << request;
}

// ping shows which era was chosen, because the handshake era answers it with an empty result and
// the stateless era with "Method not found".
TEST(StatelessEra, OnlyAVersionInParamsMetaSelectsIt) {
  // The version key counts only as a member of an object _meta inside an object params. Here it is
  // absent, is itself the string value, sits one level too high, lies inside an array, or differs
  // in case; each request therefore falls back to the handshake era instead of failing.
  const char* handshake_era[] = {
      R"({"id":9,"method":"ping","params":{"_meta":{}}})",
      R"({"id":9,"method":"ping","params":{"_meta":{"progressToken":1}}})",
      R"({"id":9,"method":"ping","params":{"_meta":"io.modelcontextprotocol/protocolVersion"}})",
      R"({"id":9,"method":"ping","params":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})",
      R"({"id":9,"method":"ping","_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})",
      R"({"id":9,"method":"ping","params":[{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}]})",
      R"({"id":9,"method":"ping","params":{"_meta":{"IO.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
  };
  for (const char* request : handshake_era) {
    EXPECT_EQ(answer(request), R"({"id":9,"jsonrpc":"2.0","result":{}})") << request;
  }
  EXPECT_EQ(answer(R"({"id":9,"method":"server/discover"})"), error_line(-32601, "Method not found"));
  // Having no id outweighs a bad _meta: the numeric version would be an error in a request, but
  // here nothing is sent back.
  EXPECT_EQ(answer(R"({"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":1}}})"),
            "<none>");
}

TEST(ToolCatalogue, ExactDescriptors) {
  // Pins the catalogue byte for byte, including the order of the tools. Any change to a
  // description, hint or schema has to be repeated here. The cursor in the request has no effect:
  // the full list comes back without a next page.
  const std::string expected =
      R"({"id":1,"jsonrpc":"2.0","result":{"tools":[)"
      R"({"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":true},)"
      R"("description":"Read local global and optional project settings, including effective overrides.",)"
      R"("inputSchema":{"additionalProperties":false,"properties":{"projectPath":{"type":"string"}},"required":[],"type":"object"},)"
      R"("name":"get_settings"},)"
      R"({"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":false},)"
      R"("description":"Save or clear one local preference. Use null to clear. Allowed keys: writing.guidance, writing.blockedTerms, website.maxH1Words, website.maxParagraphWords. Project scope requires projectPath.",)"
      R"("inputSchema":{"additionalProperties":false,"properties":{"key":{"type":"string"},"projectPath":{"type":"string"},"scope":{"enum":["global","project"],"type":"string"},"value":{}},"required":["scope","key","value"],"type":"object"},)"
      R"("name":"set_setting"},)"
      R"({"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":true},)"
      R"("description":"Check static UTF-8 HTML files for configured H1/paragraph word limits and blocked terms. Returns violations; CLI check exits nonzero for a release gate.",)"
      R"("inputSchema":{"additionalProperties":false,"properties":{"path":{"type":"string"},"projectPath":{"type":"string"}},"required":["path"],"type":"object"},)"
      R"("name":"check_website_copy"},)"
      R"({"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":false},)"
      R"("description":"Preview a managed AGENTS.md section from effective project settings. Default is preview; apply=true writes only that managed section to the chosen project's AGENTS.md.",)"
      R"("inputSchema":{"additionalProperties":false,"properties":{"apply":{"type":"boolean"},"projectPath":{"type":"string"}},"required":["projectPath"],"type":"object"},)"
      R"("name":"sync_agents_md"}]}})";
  EXPECT_EQ(answer(R"({"id":1,"method":"tools/list","params":{"cursor":"x"}})"), expected);
}

// A tool that cannot be found is reported inside a normal result with isError true, so it differs
// from an unknown method. Missing params, params of the wrong type and a name that is not a string
// all end the same way, and names are matched without trimming or case folding.
TEST(ToolCall, UnknownToolIsAToolError) {
  const char* requests[] = {
      R"({"id":3,"method":"tools/call"})",
      R"({"id":3,"method":"tools/call","params":[]})",
      R"({"id":3,"method":"tools/call","params":{"arguments":{}}})",
      R"({"id":3,"method":"tools/call","params":{"name":5}})",
      R"({"id":3,"method":"tools/call","params":{"name":"GET_SETTINGS"}})",
      R"({"id":3,"method":"tools/call","params":{"name":"get_settings "}})",
  };
  for (const char* request : requests) {
    EXPECT_EQ(answer(request),
              R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool","type":"text"}],"isError":true}})")
        << request;
  }
}

// The value appears twice: as structuredContent, and as text holding the same compact JSON, whose
// quotes are therefore escaped once more. Members are added as b, then a, to show that both copies
// come out sorted.
TEST(ToolCall, SuccessEnvelopeCarriesTheCompactTextOfTheValue) {
  JsonValue value = JsonValue::object();
  value["b"] = "\xC3\xA9";
  value["a"] = JsonValue::array({1, 2.5});
  // The expected text switches to ordinary literals for the two UTF-8 bytes, because a raw string
  // would keep \xC3 as four characters.
  EXPECT_EQ(to_compact_json(wrap_tool_outcome(value)),
            R"({"content":[{"text":"{\"a\":[1,2.5],\"b\":\")" "\xC3\xA9" R"(\"}","type":"text"}],)"
            R"("isError":false,"structuredContent":{"a":[1,2.5],"b":")" "\xC3\xA9" R"("}})");
}

}  // namespace
}  // namespace vs
