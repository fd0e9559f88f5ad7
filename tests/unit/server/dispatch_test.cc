#include "server/dispatch.h"

#include <gtest/gtest.h>

#include "server/tools.h"
#include "tests/unit/server/unsaved_store.h"

namespace vs {
namespace {

using testing::unsaved_store;

std::string answer(std::string_view line) {
  SettingsStore document = unsaved_store();
  Result<JsonValue> request = parse_json(line);
  EXPECT_TRUE(request.ok()) << line;
  if (!request.ok()) return "<unparsable>";
  std::optional<JsonValue> response = dispatch_request(document, *request);
  return response ? to_compact_json(*response) : "<none>";
}

TEST(Dispatch, Initialize) {
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})"),
            R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"instructions":"Settings stores )"
            R"(preferences locally. Inspect settings relevant to a request; use exact static HTML checks )"
            R"(for release gates. AGENTS.md sync previews by default. User instructions and )"
            R"(higher-priority rules take precedence.","protocolVersion":"2025-06-18","serverInfo":)"
            R"({"name":"Velmora Settings","version":"0.1.0"}}})");
}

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

TEST(Dispatch, NoAnswerWithoutAnObjectWithAnId) {
  const char* messages[] = {
      R"({"method":"ping"})",  R"({"method":"tools/call","params":{"name":"get_settings"}})",
      R"([{"id":1,"method":"ping"}])", "[]", "5", "\"ping\"", "null", "true",
  };
  for (const char* message : messages) EXPECT_EQ(answer(message), "<none>") << message;
}

TEST(Dispatch, JsonrpcMemberIsNeverRead) {
  EXPECT_EQ(answer(R"({"id":3,"method":"ping","jsonrpc":"1.0"})"),
            R"({"id":3,"jsonrpc":"2.0","result":{}})");
}

TEST(ToolCatalogue, ExactDescriptors) {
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

TEST(ToolCall, SuccessEnvelopeCarriesTheCompactTextOfTheValue) {
  JsonValue value = JsonValue::object();
  value["b"] = "\xC3\xA9";
  value["a"] = JsonValue::array({1, 2.5});
  EXPECT_EQ(to_compact_json(wrap_tool_outcome(value)),
            R"({"content":[{"text":"{\"a\":[1,2.5],\"b\":\")" "\xC3\xA9" R"(\"}","type":"text"}],)"
            R"("isError":false,"structuredContent":{"a":[1,2.5],"b":")" "\xC3\xA9" R"("}})");
}

}  // namespace
}  // namespace vs
