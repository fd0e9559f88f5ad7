"""The stateless protocol era (2026-07-28) beside the handshake era, byte for byte.

A request belongs to the stateless era when params._meta holds
io.modelcontextprotocol/protocolVersion; every other request is answered
exactly as cases_protocol.py has it, in the same process.
"""

from cases_protocol import CATALOGUE, INITIALIZE_RESULT, INSTRUCTIONS, UNKNOWN_TOOL_3
from harness import (Case, Sandbox, arg, error_line, expect_completed, expect_equal, expect_true, json_text,
                     method_not_found, request, result_line, show, tool_call)

VERSION_KEY = "io.modelcontextprotocol/protocolVersion"
CAPABILITIES_KEY = "io.modelcontextprotocol/clientCapabilities"
META = {VERSION_KEY: "2026-07-28", CAPABILITIES_KEY: {}, "io.modelcontextprotocol/clientInfo":
        {"name": "case", "version": "1"}}
SERVER_META = '"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"Velmora Settings","version":"0.1.0"}}'
CACHE_HINTS = ('"cacheScope":"public"', '"ttlMs":3600000')

DISCOVER_RESULT = ('{' + SERVER_META + ',' + CACHE_HINTS[0] + ',"capabilities":{"tools":{}},"instructions":'
                   + json_text(INSTRUCTIONS) + ',"resultType":"complete","supportedVersions":["2026-07-28"],'
                   + CACHE_HINTS[1] + '}')
TOOLS = CATALOGUE[len('{"tools":'):-1]
LIST_RESULT = ('{' + SERVER_META + ',' + CACHE_HINTS[0] + ',"resultType":"complete","tools":' + TOOLS + ','
               + CACHE_HINTS[1] + '}')


def stateless(id_text, method, params=None, meta=None):
    """A request line of the stateless era; `meta` replaces the whole _meta."""
    body = dict(params or {})
    body["_meta"] = META if meta is None else meta
    return request(id_text, method, arg(body))


def stateless_tool_result(result_text):
    """The handshake era's tools/call result with what the stateless era adds:
    the server's name first and resultType before structuredContent."""
    expect_true("a tools/call result", result_text.startswith('{"content":'), result_text)
    if ',"structuredContent":' in result_text:
        head, _, tail = result_text.partition(',"structuredContent":')
        merged = head + ',"resultType":"complete","structuredContent":' + tail
    else:
        merged = result_text[:-1] + ',"resultType":"complete"}'
    return "{" + SERVER_META + "," + merged[1:]


def unsupported(id_text, requested):
    return ('{"error":{"code":-32022,"data":{"requested":%s,"supported":["2026-07-28"]},'
            '"message":"Unsupported protocol version"},"id":%s,"jsonrpc":"2.0"}\n'
            % (json_text(requested), id_text)).encode()


def invalid_params(id_text, message):
    return error_line(id_text, -32602, message)


NO_CAPABILITIES = "_meta io.modelcontextprotocol/clientCapabilities is required"
BAD_CAPABILITIES = "_meta io.modelcontextprotocol/clientCapabilities must be an object"
BAD_VERSION = "_meta io.modelcontextprotocol/protocolVersion must be a string"

# name, request lines, expected standard output
EXCHANGES = [
    ("server/discover", [stateless("1", "server/discover")], result_line("1", DISCOVER_RESULT)),
    ("server/discover with only the required members and others beside them",
     [stateless('"d"', "server/discover", meta={CAPABILITIES_KEY: {"roots": {}}, VERSION_KEY: "2026-07-28",
                                                  "progressToken": 5, "traceparent": "00-x-y-01"})],
     result_line('"d"', DISCOVER_RESULT)),
    ("tools/list", [stateless("2", "tools/list", {"cursor": "next"})], result_line("2", LIST_RESULT)),
    ("tools/call of no tool", [stateless("3", "tools/call", {"name": "nope", "arguments": {}})],
     result_line("3", stateless_tool_result(UNKNOWN_TOOL_3.decode()[len('{"id":3,"jsonrpc":"2.0","result":'):-2]))),
    ("ping is gone", [stateless("4", "ping")], method_not_found("4")),
    ("initialize is gone",
     [stateless("5", "initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                    "clientInfo": {"name": "c", "version": "1"}})],
     method_not_found("5")),
    ("logging/setLevel is gone", [stateless("6", "logging/setLevel", {"level": "debug"})], method_not_found("6")),
    ("unknown method", [stateless("7", "prompts/list")], method_not_found("7")),
    ("a handshake-era version", [stateless("8", "tools/list", meta=dict(META, **{VERSION_KEY: "2025-06-18"}))],
     unsupported("8", "2025-06-18")),
    ("a later version", [stateless("8", "server/discover", meta=dict(META, **{VERSION_KEY: "2027-01-01"}))],
     unsupported("8", "2027-01-01")),
    ("an unsupported version before an unknown method",
     [stateless("8", "ping", meta={VERSION_KEY: "1900-01-01"})], unsupported("8", "1900-01-01")),
    ("version not text", [stateless("9", "tools/list", meta=dict(META, **{VERSION_KEY: 20260728}))],
     invalid_params("9", BAD_VERSION)),
    ("capabilities missing", [stateless("10", "tools/list", meta={VERSION_KEY: "2026-07-28"})],
     invalid_params("10", NO_CAPABILITIES)),
    ("capabilities not an object",
     [stateless("11", "tools/call", {"name": "get_settings"}, meta=dict(META, **{CAPABILITIES_KEY: True}))],
     invalid_params("11", BAD_CAPABILITIES)),
    ("one process, both eras, nothing carried over",
     [request("1", "initialize", '{"protocolVersion":"2025-06-18","capabilities":{}}'),
      stateless("2", "server/discover"),
      request("3", "ping"),
      stateless("4", "ping"),
      request("5", "tools/list"),
      stateless("6", "tools/list"),
      stateless("7", "tools/list", meta={VERSION_KEY: "2026-07-28"}),
      request("8", "server/discover"),
      request("9", "ping", arg({"_meta": {CAPABILITIES_KEY: {}}})),
      stateless("10", "initialize"),
      request("11", "initialize")],
     result_line("1", INITIALIZE_RESULT) + result_line("2", DISCOVER_RESULT) + result_line("3", "{}")
     + method_not_found("4") + result_line("5", CATALOGUE) + result_line("6", LIST_RESULT)
     + invalid_params("7", NO_CAPABILITIES) + method_not_found("8") + result_line("9", "{}")
     + method_not_found("10") + result_line("11", INITIALIZE_RESULT)),
]

# name, request line: never answered, and a save in it is never made
SILENT = [
    ("server/discover without id", stateless(None, "server/discover")),
    ("set_setting without id",
     stateless(None, "tools/call", {"name": "set_setting",
                                   "arguments": {"scope": "global", "key": "website.maxH1Words", "value": 3}})),
    ("unsupported version without id", stateless(None, "tools/list", meta={VERSION_KEY: "1"})),
    ("batch of one", b"[" + stateless("1", "server/discover") + b"]"),
]


def exchange_case(runner, name, lines, expected):
    def body():
        with Sandbox(runner) as box:
            expect_completed(box.serve(lines), status=0, stdout=expected, stderr=b"")
    return Case("stateless/exchange/%s" % name, body, input="\n".join(show(line) for line in lines))


def silent_case(runner, name, line):
    def body():
        with Sandbox(runner) as box:
            expect_completed(box.serve([line, request("2", "ping")]), status=0,
                             stdout=result_line("2", "{}"), stderr=b"")
            expect_equal("files afterwards", box.files(), [])
    return Case("stateless/not answered/%s" % name, body, input="%s, then ping id 2" % show(line))


def tool_calls(box):
    """One call of each tool that succeeds, and one that fails: (name, arguments)."""
    site = box.mkdir("project", "site")
    box.write("project/site/index.html", "<h1>One two three four five</h1>\n<p>Fine words.</p>\n")
    project = box.runner.native(box.path("project"))
    return [
        ("set_setting", {"scope": "global", "key": "website.maxH1Words", "value": 3}),
        ("set_setting", {"scope": "global", "key": "website.maxH1Words", "value": 0}),
        ("get_settings", {}),
        ("get_settings", {"projectPath": project + "-missing"}),
        ("check_website_copy", {"path": box.runner.native(site), "projectPath": project}),
        ("check_website_copy", {}),
        ("sync_agents_md", {"projectPath": project}),
        ("sync_agents_md", {"projectPath": 7}),
    ]


def same_content_case(runner):
    """Each tool answers a stateless call with the content, isError and
    structuredContent of the same call in the handshake era."""
    def body():
        with Sandbox(runner) as box:
            calls = tool_calls(box)
            lines = []
            for index, (name, arguments) in enumerate(calls):
                lines.append(tool_call(str(2 * index), name, arg(arguments)))
                lines.append(stateless(str(2 * index + 1), "tools/call", {"name": name, "arguments": arguments}))
            result = box.serve(lines)
            expect_completed(result, status=0, stderr=b"")
            answers = result.stdout.decode("utf-8").split("\n")
            expect_equal("answer lines", len(answers), 2 * len(calls) + 1)
            for index, (name, _) in enumerate(calls):
                prefix = '{"id":%d,"jsonrpc":"2.0","result":' % (2 * index)
                legacy = answers[2 * index]
                expect_true("%s answered with a result" % name, legacy.startswith(prefix), legacy)
                expect_true("%s: one success and one failure each" % name,
                            ('"isError":%s' % ("true" if index % 2 else "false")) in legacy, legacy)
                expected = ('{"id":%d,"jsonrpc":"2.0","result":%s}'
                            % (2 * index + 1, stateless_tool_result(legacy[len(prefix):-1])))
                expect_equal("stateless %s %s" % (name, show(lines[2 * index + 1])), answers[2 * index + 1],
                             expected)
            expect_true("the check found the long heading", '"observed":5' in answers[8], answers[8])
    return Case("stateless/tool results/same content as the handshake era", body,
                input="each tool, with good and bad arguments, in both eras")


def cases(runner):
    out = [exchange_case(runner, *row) for row in EXCHANGES]
    out.extend(silent_case(runner, *row) for row in SILENT)
    out.append(same_content_case(runner))
    return out
