"""A scripted model endpoint for agent hosts, on loopback.

Speaks the four wire formats the hosts use (Messages API with server-sent
events, Gemini generateContent, the Responses API and Chat Completions) just
far enough for one scripted conversation: each request with tools is
answered with the next call of the script, counted by the tool results the
request already carries, and once every call has its result, with a plain
text answer. Requests without tools (titles, summaries, routing) get a short
text, or the routing answer when the host asks for JSON. Every request is
kept with its path and body for the test to read.
"""

import http.server
import json
import threading

DONE_TEXT = "The page is written."


def sse(events):
    """Server-sent events text of (event name or None, object) pairs."""
    out = []
    for name, data in events:
        if name:
            out.append("event: %s\n" % name)
        out.append("data: %s\n\n" % (data if isinstance(data, str) else json.dumps(data)))
    return "".join(out).encode()


def named_tools(body):
    """The names of the tools a request offers, for formats that list them
    by name at the top."""
    return [tool.get("name") for tool in body.get("tools") or []]


# Each wire format: how many tool results a request carries, which tools it
# offers, and the answer (content type, bytes) for a tool call or a text.
class Anthropic:
    name = "anthropic"

    @staticmethod
    def results(body):
        return sum(1 for message in body.get("messages", []) if isinstance(message.get("content"), list)
                   for block in message["content"] if block.get("type") == "tool_result")

    tools = staticmethod(named_tools)

    @staticmethod
    def answer(body, call, number, path):
        if call:
            block = {"type": "tool_use", "id": "toolu_%02d" % number, "name": call[0], "input": {}}
            delta = {"type": "input_json_delta", "partial_json": json.dumps(call[1])}
            stop = "tool_use"
        else:
            block = {"type": "text", "text": ""}
            delta = {"type": "text_delta", "text": DONE_TEXT}
            stop = "end_turn"
        model = body.get("model", "model")
        usage = {"input_tokens": 10, "output_tokens": 10, "cache_creation_input_tokens": 0,
                 "cache_read_input_tokens": 0}
        if not body.get("stream"):
            content = dict(block, input=call[1]) if call else {"type": "text", "text": DONE_TEXT}
            return "application/json", json.dumps({
                "id": "msg_%02d" % number, "type": "message", "role": "assistant", "model": model,
                "content": [content], "stop_reason": stop, "stop_sequence": None, "usage": usage}).encode()
        return "text/event-stream", sse([
            ("message_start", {"type": "message_start", "message": {
                "id": "msg_%02d" % number, "type": "message", "role": "assistant", "model": model, "content": [],
                "stop_reason": None, "stop_sequence": None, "usage": usage}}),
            ("content_block_start", {"type": "content_block_start", "index": 0, "content_block": block}),
            ("content_block_delta", {"type": "content_block_delta", "index": 0, "delta": delta}),
            ("content_block_stop", {"type": "content_block_stop", "index": 0}),
            ("message_delta", {"type": "message_delta", "delta": {"stop_reason": stop, "stop_sequence": None},
                               "usage": {"output_tokens": 10}}),
            ("message_stop", {"type": "message_stop"}),
        ])


class Gemini:
    name = "gemini"

    @staticmethod
    def results(body):
        return sum(1 for content in body.get("contents", []) for part in content.get("parts", [])
                   if "functionResponse" in part)

    @staticmethod
    def tools(body):
        return [declaration.get("name") for tool in body.get("tools") or []
                for declaration in tool.get("functionDeclarations") or []]

    @staticmethod
    def answer(body, call, number, path):
        config = body.get("generationConfig") or {}
        if call:
            part = {"functionCall": {"name": call[0], "args": call[1], "id": "call_%02d" % number}}
        elif config.get("responseMimeType") == "application/json":
            model = path.split("/models/")[-1].split(":")[0]
            part = {"text": json.dumps({"reasoning": "A single bounded edit.", "model_choice": model})}
        else:
            part = {"text": DONE_TEXT}
        answer = {"candidates": [{"content": {"role": "model", "parts": [part]}, "finishReason": "STOP",
                                  "index": 0}],
                  "usageMetadata": {"promptTokenCount": 10, "candidatesTokenCount": 10, "totalTokenCount": 20}}
        if ":streamGenerateContent" in path:
            return "text/event-stream", sse([(None, answer)])
        return "application/json", json.dumps(answer).encode()


class Responses:
    name = "responses"

    @staticmethod
    def results(body):
        return sum(1 for item in body.get("input") or [] if isinstance(item, dict)
                   and item.get("type") in ("function_call_output", "custom_tool_call_output"))

    tools = staticmethod(named_tools)

    @staticmethod
    def answer(body, call, number, path):
        if call:
            declared = [tool for tool in body.get("tools") or [] if tool.get("name") == call[0]]
            if declared and declared[0].get("type") == "custom":
                item = {"type": "custom_tool_call", "id": "ctc_%02d" % number, "call_id": "call_%02d" % number,
                        "name": call[0], "input": call[1]["input"], "status": "completed"}
            else:
                item = {"type": "function_call", "id": "fc_%02d" % number, "call_id": "call_%02d" % number,
                        "name": call[0], "arguments": json.dumps(call[1]), "status": "completed"}
        else:
            item = {"type": "message", "role": "assistant", "id": "msg_%02d" % number, "status": "completed",
                    "content": [{"type": "output_text", "text": DONE_TEXT, "annotations": []}]}
        response = {"id": "resp_%02d" % number, "object": "response", "status": "completed", "output": [item],
                    "usage": {"input_tokens": 10, "input_tokens_details": {"cached_tokens": 0},
                              "output_tokens": 10, "output_tokens_details": {"reasoning_tokens": 0},
                              "total_tokens": 20}}
        return "text/event-stream", sse([
            ("response.created", {"type": "response.created",
                                  "response": dict(response, status="in_progress", output=[])}),
            ("response.output_item.added", {"type": "response.output_item.added", "output_index": 0, "item": item}),
            ("response.output_item.done", {"type": "response.output_item.done", "output_index": 0, "item": item}),
            ("response.completed", {"type": "response.completed", "response": response}),
        ])


class ChatCompletions:
    name = "chat"

    @staticmethod
    def results(body):
        return sum(1 for message in body.get("messages", []) if message.get("role") == "tool")

    @staticmethod
    def tools(body):
        return [(tool.get("function") or {}).get("name") for tool in body.get("tools") or []]

    @staticmethod
    def answer(body, call, number, path):
        model = body.get("model", "model")
        usage = {"prompt_tokens": 10, "completion_tokens": 10, "total_tokens": 20}
        if call:
            calls = [{"index": 0, "id": "call_%02d" % number, "type": "function",
                      "function": {"name": call[0], "arguments": json.dumps(call[1])}}]
            message, finish = {"role": "assistant", "content": None, "tool_calls": calls}, "tool_calls"
        else:
            message, finish = {"role": "assistant", "content": DONE_TEXT}, "stop"
        head = {"id": "chatcmpl-%02d" % number, "created": 1700000000, "model": model}
        if not body.get("stream"):
            if call:
                for entry in message["tool_calls"]:
                    del entry["index"]
            return "application/json", json.dumps(dict(head, object="chat.completion", usage=usage, choices=[
                {"index": 0, "message": message, "finish_reason": finish}])).encode()
        chunk = dict(head, object="chat.completion.chunk")
        return "text/event-stream", sse([
            (None, dict(chunk, choices=[{"index": 0, "delta": message, "finish_reason": None}])),
            (None, dict(chunk, choices=[{"index": 0, "delta": {}, "finish_reason": finish}], usage=usage)),
            (None, "[DONE]"),
        ])


def wire_of(path):
    if "/messages" in path:
        return Anthropic
    if ":generateContent" in path or ":streamGenerateContent" in path:
        return Gemini
    if path.rstrip("/").endswith("/responses"):
        return Responses
    if "/chat/completions" in path:
        return ChatCompletions
    return None


class Endpoint:
    """The server, its script of tool calls [(tool name, arguments)], and the
    requests it has seen: (method, path, body object or None)."""

    def __init__(self, script, model):
        self.script = script
        self.model = model
        self.requests = []
        self.lock = threading.Lock()
        endpoint = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def reply(self, status, kind, data):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                with endpoint.lock:
                    endpoint.requests.append(("GET", self.path, None))
                if self.path.split("?")[0].rstrip("/").endswith("/models"):
                    model = {"id": endpoint.model, "object": "model", "created": 1700000000, "owned_by": "test",
                             "name": endpoint.model, "capabilities": {"supports": {"tool_calls": True,
                                                                                  "streaming": True}}}
                    self.reply(200, "application/json", json.dumps({"object": "list", "data": [model],
                                                                    "models": [model]}).encode())
                else:
                    self.reply(404, "application/json", b'{"error":{"message":"not found"}}')

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length)
                try:
                    body = json.loads(raw)
                except ValueError:
                    body = {"unreadable": raw.decode("utf-8", errors="replace")}
                with endpoint.lock:
                    endpoint.requests.append(("POST", self.path, body))
                wire = wire_of(self.path.split("?")[0])
                if wire is None:
                    if "count_tokens" in self.path or ":countTokens" in self.path:
                        self.reply(200, "application/json", b'{"input_tokens":10,"totalTokens":10}')
                    else:
                        self.reply(404, "application/json", b'{"error":{"message":"not found"}}')
                    return
                done = wire.results(body)
                call = None
                if done < len(endpoint.script) and endpoint.script[done][0] in wire.tools(body):
                    call = endpoint.script[done]
                number = len(endpoint.requests)
                kind, data = wire.answer(body, call, number, self.path)
                self.reply(200, kind, data)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()

    def after_last_call(self, wire):
        """The requests that carry the result of every scripted call."""
        return [body for method, path, body in self.requests if method == "POST" and wire_of(path) is wire
                and wire.results(body) >= len(self.script) and self.script]
