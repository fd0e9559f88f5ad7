"""JSON-RPC dispatch, the tool catalogue and the tools/call envelope, byte for byte."""

from harness import (PARSE_ERROR_LINE, Case, Sandbox, arg, expect_completed, expect_equal, json_text,
                     request, result_line, show, tool_call, tool_failure, tool_success)

INSTRUCTIONS = ("Settings stores preferences locally. Inspect settings relevant to a request; use exact "
                "static HTML checks for release gates. AGENTS.md sync previews by default. User "
                "instructions and higher-priority rules take precedence.")
assert len(INSTRUCTIONS) == 221

INITIALIZE_RESULT = ('{"capabilities":{"tools":{}},"instructions":"' + INSTRUCTIONS + '",'
                     '"protocolVersion":"2025-06-18",'
                     '"serverInfo":{"name":"Velmora Settings","version":"0.1.0"}}')

CATALOGUE = (
    '{"tools":['
    '{"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":true},'
    '"description":"Read local global and optional project settings, including effective overrides.",'
    '"inputSchema":{"additionalProperties":false,"properties":{"projectPath":{"type":"string"}},'
    '"required":[],"type":"object"},"name":"get_settings"},'
    '{"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":false},'
    '"description":"Save or clear one local preference. Use null to clear. Allowed keys: '
    'writing.guidance, writing.blockedTerms, website.maxH1Words, website.maxParagraphWords. '
    'Project scope requires projectPath.",'
    '"inputSchema":{"additionalProperties":false,"properties":{"key":{"type":"string"},'
    '"projectPath":{"type":"string"},"scope":{"enum":["global","project"],"type":"string"},'
    '"value":{}},"required":["scope","key","value"],"type":"object"},"name":"set_setting"},'
    '{"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":true},'
    '"description":"Check static UTF-8 HTML files for configured H1/paragraph word limits and '
    'blocked terms. Returns violations; CLI check exits nonzero for a release gate.",'
    '"inputSchema":{"additionalProperties":false,"properties":{"path":{"type":"string"},'
    '"projectPath":{"type":"string"}},"required":["path"],"type":"object"},'
    '"name":"check_website_copy"},'
    '{"annotations":{"destructiveHint":false,"openWorldHint":false,"readOnlyHint":false},'
    '"description":"Preview a managed AGENTS.md section from effective project settings. '
    'Default is preview; apply=true writes only that managed section to the chosen '
    'project\'s AGENTS.md.",'
    '"inputSchema":{"additionalProperties":false,"properties":{"apply":{"type":"boolean"},'
    '"projectPath":{"type":"string"}},"required":["projectPath"],"type":"object"},'
    '"name":"sync_agents_md"}'
    ']}'
)

PING2 = request("2", "ping")
PONG2 = b'{"id":2,"jsonrpc":"2.0","result":{}}\n'
UNKNOWN_TOOL_3 = (b'{"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool","type":"text"}],'
                  b'"isError":true}}\n')
SAVE_12 = arg({"scope": "global", "key": "website.maxH1Words", "value": 12})

# name, request lines, expected standard output
EXCHANGES = [
    ("ping", [b'{"jsonrpc":"2.0","id":1,"method":"ping"}'], b'{"id":1,"jsonrpc":"2.0","result":{}}\n'),
    ("ping ignores params", [request("1", "ping", '"x"')], result_line("1", "{}")),
    ("initialize",
     [request("1", "initialize",
              '{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}')],
     result_line("1", INITIALIZE_RESULT)),
    ("initialize asking for another version",
     [request("1", "initialize", '{"protocolVersion":"2024-11-05","capabilities":{"roots":{}}}')],
     result_line("1", INITIALIZE_RESULT)),
    ("initialize without params, twice", [request("1", "initialize"), request("2", "initialize", "[]")],
     result_line("1", INITIALIZE_RESULT) + result_line("2", INITIALIZE_RESULT)),
    ("tools/list before any initialize", [request("1", "tools/list")], result_line("1", CATALOGUE)),
    ("tools/list ignores a cursor", [request("1", "tools/list", '{"cursor":"next"}')], result_line("1", CATALOGUE)),
    ("tools/list with params of another type", [request("1", "tools/list", "5")], result_line("1", CATALOGUE)),
    ("tools/list, set_setting, tools/list",
     [request("1", "tools/list"), tool_call("2", "set_setting", SAVE_12), request("3", "tools/list")],
     result_line("1", CATALOGUE)
     + result_line("2", tool_success('{"key":"website.maxH1Words","localOnly":true,"saved":true,'
                                     '"scope":"global","value":12}'))
     + result_line("3", CATALOGUE)),
    ("responses keep request order",
     [request("1", "ping"), request('"b"', "nope"), b"oops", request("3", "ping")],
     result_line("1", "{}") + b'{"error":{"code":-32601,"message":"Method not found"},"id":"b","jsonrpc":"2.0"}\n'
     + PARSE_ERROR_LINE + result_line("3", "{}")),
    ("without jsonrpc", [b'{"id":1,"method":"ping"}'], result_line("1", "{}")),
    ("jsonrpc 1.0", [b'{"jsonrpc":"1.0","id":1,"method":"ping"}'], result_line("1", "{}")),
    ("jsonrpc as a number", [b'{"jsonrpc":2,"id":1,"method":"ping"}'], result_line("1", "{}")),
    ("members besides id, method and params are ignored",
     [b'{"id":1,"method":"ping","result":5,"error":{"code":1},"extra":[1]}'], result_line("1", "{}")),
    ("repeated id keeps the last", [b'{"id":1,"method":"ping","id":"last"}'], result_line('"last"', "{}")),
    ("repeated method keeps the last", [b'{"id":1,"method":"nope","method":"ping"}'], result_line("1", "{}")),
]

# name, JSON text of `method` (None: no member); answered -32601 with id 2
UNKNOWN_METHODS = [
    ("PING", '"PING"'), ("Ping", '"Ping"'), ("leading blank", '" ping"'), ("trailing blank", '"ping "'),
    ("tools/List", '"tools/List"'), ("tools/call with a blank", '"tools/call "'), ("empty text", '""'),
    ("number", "5"), ("null", "null"), ("array", '["ping"]'), ("object", '{"name":"ping"}'),
    ("notifications/initialized with an id", '"notifications/initialized"'),
    ("resources/list", '"resources/list"'), ("missing", None),
]

# name, id as sent, id as it must come back
IDS = [
    ("integer", "7", "7"), ("text", '"7"', '"7"'), ("fraction", "1.5", "1.5"), ("true", "true", "true"),
    ("false", "false", "false"), ("null", "null", "null"), ("zero", "0", "0"), ("negative", "-3", "-3"),
    ("largest unsigned", "18446744073709551615", "18446744073709551615"),
    ("smallest signed", "-9223372036854775808", "-9223372036854775808"),
    ("12.0 keeps its fraction", "12.0", "12.0"), ("0.1", "0.1", "0.1"), ("-2.5", "-2.5", "-2.5"),
    ("array", '[1,"a",null,[]]', '[1,"a",null,[]]'), ("empty array", "[]", "[]"),
    ("empty object", "{}", "{}"), ("object members sorted", '{"b":1,"a":[2],"B":{"y":1,"x":0}}',
                                    '{"B":{"x":0,"y":1},"a":[2],"b":1}'),
    ("a key sorts before its extensions", '{"ab":1,"a.b":2,"a":3}', '{"a":3,"a.b":2,"ab":1}'),
    ("keys in UTF-8 byte order", '{"\U0001F600":1,"\uff5a":2,"\u00e9":3,"z":4}',
     '{"z":4,"\u00e9":3,"\uff5a":2,"\U0001F600":1}'),
    ("empty text", '""', '""'),
    ("escapes written back", '"\\u00e9\\u0001\\/\\u007f\\u2028"', '"\u00e9\\u0001/\u007f\u2028"'),
    ("control escapes", '"\\b\\t\\n\\f\\r\\u001F\\u0000"', '"\\b\\t\\n\\f\\r\\u001f\\u0000"'),
    ("quote and backslash", '"a\\"b\\\\c"', '"a\\"b\\\\c"'),
    ("surrogate pair", '"\\ud83d\\ude00"', '"\U0001F600"'),
    ("raw UTF-8", '"\u00e9\u2603\U0001F600"', '"\u00e9\u2603\U0001F600"'),
]

# name, request line: none of them is answered and none acts
SILENT = [
    ("ping without id", b'{"jsonrpc":"2.0","method":"ping"}'),
    ("initialize without id", b'{"jsonrpc":"2.0","method":"initialize","params":{}}'),
    ("tools/list without id", b'{"jsonrpc":"2.0","method":"tools/list"}'),
    ("unknown method without id", b'{"jsonrpc":"2.0","method":"nope"}'),
    ("notifications/initialized", b'{"jsonrpc":"2.0","method":"notifications/initialized"}'),
    ("object without method or id", b"{}"),
    ("batch of one ping", b'[{"jsonrpc":"2.0","id":1,"method":"ping"}]'),
    ("batch of two", b'[{"id":1,"method":"ping"},{"id":2,"method":"tools/list"}]'),
    ("empty batch", b"[]"),
    ("text", b'"ping"'), ("number", b"1"), ("null", b"null"), ("false", b"false"),
]

# tools/call lines that carry a set_setting yet must save nothing
UNACTED_SAVES = [
    ("set_setting notification", request(None, "tools/call", '{"name":"set_setting","arguments":%s}' % SAVE_12)),
    ("set_setting in a batch", b"[" + tool_call("5", "set_setting", SAVE_12) + b"]"),
]

# name, params JSON text (None: no member): the "Unknown tool" result
UNKNOWN_TOOLS = [
    ("no params", None), ("params null", "null"), ("params array", '[{"name":"get_settings"}]'),
    ("params text", '"get_settings"'), ("params number", "5"), ("no name", '{"arguments":{}}'),
    ("name null", '{"name":null}'), ("name number", '{"name":5}'), ("name in capitals", '{"name":"GET_SETTINGS"}'),
    ("name with a blank", '{"name":"get_settings "}'), ("empty name", '{"name":""}'),
    ("hyphenated", '{"name":"get-settings"}'), ("a method name", '{"name":"tools/list"}'),
    ("name inside arguments", '{"arguments":{"name":"get_settings"}}'),
]

# name, arguments JSON text (None: no member): all read as "no arguments"
EMPTY_ARGUMENTS = [
    ("no arguments member", None), ("null", "null"), ("array", '["x"]'), ("text", '"projectPath"'),
    ("number", "5"), ("true", "true"), ("empty object", "{}"), ("unknown member", '{"other":1}'),
    ("projectPath null", '{"projectPath":null}'), ("projectPath number", '{"projectPath":5}'),
    ("projectPath array", '{"projectPath":["x"]}'),
]


def exchange_case(runner, name, lines, expected, area="exchange"):
    def body():
        with Sandbox(runner) as box:
            expect_completed(box.serve(lines), status=0, stdout=expected, stderr=b"")
    return Case("protocol/%s/%s" % (area, name), body, input="\n".join(show(line) for line in lines))


def empty_get_settings(box):
    return ('{"effective":{},"global":{},"localOnly":true,"project":null,"storagePath":%s}'
            % json_text(box.storage_path))


def silent_case(runner, name, line):
    def body():
        with Sandbox(runner) as box:
            expect_completed(box.serve([line, PING2]), status=0, stdout=PONG2, stderr=b"")
    return Case("protocol/not answered/%s" % name, body, input="%s, then ping id 2" % show(line))


def unacted_save_case(runner, name, line):
    stored = b'{"global":{"keep":"me"},"projects":{},"version":1}'

    def body():
        with Sandbox(runner) as box:
            box.write_settings(stored)
            result = box.serve([line, tool_call("1", "get_settings")])
            structured = ('{"effective":{"keep":"me"},"global":{"keep":"me"},"localOnly":true,"project":null,'
                          '"storagePath":%s}' % json_text(box.storage_path))
            expect_completed(result, status=0, stdout=result_line("1", tool_success(structured)), stderr=b"")
            expect_equal("settings file afterwards", box.read_settings(), stored)
            expect_equal("files afterwards", box.files(), ["data", "data/settings.json"])
    return Case("protocol/not acted on/%s" % name, body,
                input="settings.json = %s; %s; then get_settings" % (show(stored), show(line)))


def unknown_tool_case(runner, name, params):
    line = request("3", "tools/call", params)
    return exchange_case(runner, name, [line], UNKNOWN_TOOL_3, "unknown tool")


def empty_arguments_case(runner, name, arguments):
    line = tool_call("4", "get_settings", arguments)

    def body():
        with Sandbox(runner) as box:
            expected = result_line("4", tool_success(empty_get_settings(box)))
            expect_completed(box.serve([line]), status=0, stdout=expected, stderr=b"")
            expect_equal("files afterwards", box.files(), [])
    return Case("protocol/arguments read as none/%s" % name, body, input=show(line))


def envelope_text_case(runner):
    """The text item is the compact result with non-ASCII written as is."""
    guidance = 'Caf\u00e9 "quoted" back\\slash\ttab \u2603 \U0001F600 \u2028 \x01 end'
    line = tool_call("5", "set_setting", arg({"scope": "global", "key": "writing.guidance", "value": guidance}))
    structured = ('{"key":"writing.guidance","localOnly":true,"saved":true,"scope":"global","value":%s}'
                  % json_text(guidance))
    return exchange_case(runner, "success text holds the compact result", [line],
                         result_line("5", tool_success(structured)), "envelope")


def failure_envelope_case(runner):
    line = tool_call("6", "set_setting", arg({"scope": "global", "key": "writing.guidance", "value": 5}))
    expected = (b'{"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"Guidance must be text","type":"text"}],'
                b'"isError":true}}\n')
    return exchange_case(runner, "failure has content and isError only", [line], expected, "envelope")


def cases(runner):
    out = [exchange_case(runner, *row) for row in EXCHANGES]
    for name, method in UNKNOWN_METHODS:
        line = b'{"jsonrpc":"2.0","id":2' + (b',"method":' + method.encode() if method is not None else b"") + b"}"
        expected = b'{"error":{"code":-32601,"message":"Method not found"},"id":2,"jsonrpc":"2.0"}\n'
        out.append(exchange_case(runner, name, [line], expected, "method not found"))
    for name, sent, echoed in IDS:
        out.append(exchange_case(runner, name, [request(sent, "ping")], result_line(echoed, "{}"), "id echo"))
    out.append(exchange_case(runner, "object id in an error", [request('{"z":1,"a":2}', "nope")],
                             b'{"error":{"code":-32601,"message":"Method not found"},"id":{"a":2,"z":1},'
                             b'"jsonrpc":"2.0"}\n', "id echo"))
    out.append(exchange_case(runner, "array id in a tool result", [tool_call("[3]", "nope")],
                             result_line("[3]", tool_failure("Unknown tool")), "id echo"))
    out.extend(silent_case(runner, *row) for row in SILENT)
    out.extend(unacted_save_case(runner, *row) for row in UNACTED_SAVES)
    out.extend(unknown_tool_case(runner, *row) for row in UNKNOWN_TOOLS)
    out.extend(empty_arguments_case(runner, *row) for row in EMPTY_ARGUMENTS)
    out.append(envelope_text_case(runner))
    out.append(failure_envelope_case(runner))
    return out
