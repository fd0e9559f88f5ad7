"""The message loop: lines in, one compact response line out, quiet ends."""

import os
import subprocess

from harness import (PARSE_ERROR_LINE, Case, CaseFailure, Completed, Runner, Sandbox, arg,
                     expect_completed, expect_equal, request, result_line, show, tool_call)

PING1 = request("1", "ping")
PONG1 = result_line("1", "{}")
PING2 = request("2", "ping")
PONG2 = result_line("2", "{}")
NOTIFY = b'{"jsonrpc":"2.0","method":"ping"}'
SAVE = tool_call("9", "set_setting", arg({"scope": "global", "key": "website.maxH1Words", "value": 12}))
LINE_LIMIT = 16777216


def nested(levels, inner=b""):
    return b"[" * levels + inner + b"]" * levels


def ping_nested(levels):
    """A ping whose params make the request `levels` deep (the object is level 1)."""
    return b'{"id":1,"method":"ping","params":' + nested(levels - 1) + b"}"


UNICODE_BLANKS = "\u0085\u00a0\u1680\u2000\u2005\u200a\u2028\u2029\u202f\u205f\u3000".encode()

# name, standard input, expected standard output (status 0, nothing on stderr)
LINES = [
    ("empty line", b"\n", b""),
    ("spaces and tabs", b"  \t \n", b""),
    ("CR LF alone", b"\r\n", b""),
    ("vertical tab and form feed", b"\x0b\x0c \n", b""),
    ("Unicode white space", UNICODE_BLANKS + b"\n", b""),
    ("blank lines around requests", b"\n" + PING1 + b"\n \n\t\n" + PING2 + b"\n\n", PONG1 + PONG2),
    ("CR LF line ends", PING1 + b"\r\n" + PING2 + b"\r\n", PONG1 + PONG2),
    ("last line without line feed", PING1 + b"\n" + PING2, PONG1 + PONG2),
    ("only line without line feed", PING1, PONG1),
    ("CR CR LF", PING1 + b"\r\r\n", PONG1),
    ("CR inside the line", b'{"id":1,\r"method":"ping"}\n', PONG1),
    ("lone CR does not end a line", PING1 + b"\r" + PING2 + b"\n", PARSE_ERROR_LINE),
    # Only the one CR right before the line feed is dropped: a raw CR inside a
    # JSON string is a control character, whichever way the line ends.
    ("raw CR inside a string", b'{"id":1,"method":"pi\rng"}\n' + PING2, PARSE_ERROR_LINE + PONG2),
    ("raw CR inside a string, CR LF line end", b'{"id":1,"method":"pi\rng"}\r\n' + PING2,
     PARSE_ERROR_LINE + PONG2),
    ("raw CR inside a string of params", b'{"id":1,"method":"ping","params":{"x":"a\rb"}}\r\n' + PING2,
     PARSE_ERROR_LINE + PONG2),
    ("JSON white space around the value", b" \t" + PING1 + b" \r \n", PONG1),
    ("zero-width space is not white space", "\u200b\n".encode() + PING2, PARSE_ERROR_LINE + PONG2),
    ("no-break space before the value", "\u00a0".encode() + PING1 + b"\n" + PING2, PARSE_ERROR_LINE + PONG2),
    ("byte-order mark before a request", b"\xef\xbb\xbf" + PING1 + b"\n" + PING2, PARSE_ERROR_LINE + PONG2),
    ("byte-order mark alone", b"\xef\xbb\xbf\n", PARSE_ERROR_LINE),
    ("127 levels reach the dispatcher", ping_nested(127) + b"\n", PONG1),
    ("128 levels", ping_nested(128) + b"\n" + PING2, PARSE_ERROR_LINE + PONG2),
    ("127 nested arrays are not answered", nested(127) + b"\n" + PING2, PONG2),
    ("128 nested arrays", nested(128) + b"\n" + PING2, PARSE_ERROR_LINE + PONG2),
    ("bare word then a request", b"hello\n" + PING2, PARSE_ERROR_LINE + PONG2),
    ("object followed by text", PING1 + b" trailing\n" + PING2, PARSE_ERROR_LINE + PONG2),
    ("two objects on one line", PING1 + PING2 + b"\n", PARSE_ERROR_LINE),
    ("two objects separated by a blank", PING1 + b" " + PING2 + b"\n", PARSE_ERROR_LINE),
    ("unclosed object", b'{"id":1,"method":"ping"\n' + PING2, PARSE_ERROR_LINE + PONG2),
    ("single quotes", b"{'id':1,'method':'ping'}\n", PARSE_ERROR_LINE),
    ("NUL after the object", PING1 + b"\x00\n", PARSE_ERROR_LINE),
    ("number beyond double", b'{"id":1e400,"method":"ping"}\n' + PING2, PARSE_ERROR_LINE + PONG2),
    ("unpaired surrogate escape", b'{"id":"\\ud800","method":"ping"}\n' + PING2, PARSE_ERROR_LINE + PONG2),
    ("notification then request", NOTIFY + b"\n" + PING2, PONG2),
    ("scalars and a batch are not answered", b'5\n"ping"\nnull\ntrue\n[' + PING1 + b"]\n" + PING2, PONG2),
    # A line that is not UTF-8 ends the loop: it is not answered, nor is anything after it.
    ("invalid byte first", b"\xff\n" + PING1, b""),
    ("invalid UTF-8 in a request ends the loop",
     PING1 + b'\n{"id":2,"method":"ping","x":"\xc3"}\n' + PING2, PONG1),
    ("overlong encoding", PING1 + b"\n\xc0\xaf\n" + PING2, PONG1),
    ("encoded surrogate", b'{"id":"\xed\xa0\x80","method":"ping"}\n' + PING2, b""),
    ("beyond U+10FFFF", b'"\xf4\x90\x80\x80"\n' + PING2, b""),
    ("stray continuation byte in a blank line", b"  \xa0\n" + PING2, b""),
    ("truncated sequence at end of input", PING1 + b"\n\xe2\x82", PONG1),
]


def line_case(runner, name, stdin, expected):
    def body():
        with Sandbox(runner) as box:
            expect_completed(box.run([], stdin), status=0, stdout=expected, stderr=b"")
    return Case("loop/lines/%s" % name, body, input="stdin %s" % show(stdin))


def padded_ping(size):
    """A ping of exactly `size` bytes whose padding sits inside a string, so a
    cut line is not JSON."""
    head, tail = b'{"id":1,"method":"ping","pad":"', b'"}'
    return head + b"x" * (size - len(head) - len(tail)) + tail


# name, standard input (built when the case runs), expected standard output;
# lines near the 16 MiB cap
LONG_LINES = [
    ("exactly 16 MiB", lambda: padded_ping(LINE_LIMIT) + b"\n" + PING2, PONG1 + PONG2),
    ("16 MiB counting its CR", lambda: padded_ping(LINE_LIMIT - 1) + b"\r\n" + PING2, PONG1 + PONG2),
    ("one byte over", lambda: padded_ping(LINE_LIMIT + 1) + b"\n" + PING2, PARSE_ERROR_LINE + PONG2),
    ("one byte over through its CR", lambda: padded_ping(LINE_LIMIT) + b"\r\n" + PING2,
     PARSE_ERROR_LINE + PONG2),
    ("40 MiB", lambda: padded_ping(40 * 1048576) + b"\n" + PING2 + b"\n" + PING1,
     PARSE_ERROR_LINE + PONG2 + PONG1),
    ("over-long last line without line feed", lambda: PING2 + b"\n" + padded_ping(LINE_LIMIT + 10),
     PONG2 + PARSE_ERROR_LINE),
]


def long_line_case(runner, name, build, expected):
    def body():
        stdin = build()
        with Sandbox(runner) as box:
            result = box.run([], stdin, timeout=240)
        if result != (0, expected, b""):
            raise CaseFailure("stdin of %d bytes: %s\n    got status %r, stdout %s, stderr %s"
                              % (len(stdin), show(stdin, 200), result.status, show(result.stdout),
                                 show(result.stderr)))
    return Case("loop/long lines/%s" % name, body, input=name + " (built when run)")


def run_with_closed_output(runner, box, stdin):
    """Runs the server with a standard output whose reader is already gone."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    errors = open(box.path("stderr.txt"), "w+b")
    try:
        process = runner._spawn([], box.env, box.root, subprocess.PIPE, write_end, errors)
    finally:
        os.close(write_end)
    try:
        process.communicate(stdin, timeout=60)
    except subprocess.TimeoutExpired:
        Runner._kill(process)
        process.wait()
        raise CaseFailure("no exit within 60s with a closed standard output")
    finally:
        errors.seek(0)
        stderr = errors.read()
        errors.close()
        os.remove(box.path("stderr.txt"))
    return Completed(process.returncode, b"", stderr)


def closed_output_case(runner):
    stdin = PING1 + b"\n" + SAVE + b"\n" + PING2 + b"\n"

    def body():
        with Sandbox(runner) as box:
            result = run_with_closed_output(runner, box, stdin)
            expect_completed(result, status=0, stderr=b"")
            # The failed write of the first response ended the loop: the save
            # on the next line never ran.
            expect_equal("files afterwards", box.files(), [])
    return Case("loop/closed output/ends quietly before the next request", body,
                input="standard output closed; stdin %s" % show(stdin))


def output_closed_later_case(runner):
    def body():
        with Sandbox(runner) as box:
            with box.session() as server:
                server.send(PING1)
                expect_equal("first response", server.receive(), PONG1)
                server.close_output()
                try:
                    server.send_raw(PING2 + b"\n" + SAVE + b"\n")
                except CaseFailure:
                    pass  # the server may already have gone
                result = server.close(timeout=60)
            expect_completed(result, status=0, stdout=b"", stderr=b"")
            expect_equal("files afterwards", box.files(), [])
    return Case("loop/closed output/host closes the pipe mid-run", body,
                input="ping answered, then standard output closed, then ping and set_setting")


def interactive_cases(runner):
    """Each response is flushed before the next line is read."""
    def answers_each_line():
        with Sandbox(runner) as box:
            with box.session() as server:
                server.send(PING1)
                expect_equal("response to the first ping", server.receive(), PONG1)
                server.send(NOTIFY)
                server.send(b"")
                server.send(b"not json")
                expect_equal("response after a notification and a blank line", server.receive(), PARSE_ERROR_LINE)
                server.send_raw(PING2)  # no line feed yet: not a line
                server.send_raw(b"\r\n")
                expect_equal("response to a line completed later", server.receive(), PONG2)
                result = server.close()
            expect_completed(result, status=0, stdout=b"", stderr=b"")

    def unterminated_last_line():
        with Sandbox(runner) as box:
            with box.session() as server:
                server.send_raw(PING1)
                result = server.close()
            expect_completed(result, status=0, stdout=PONG1, stderr=b"")

    return [
        Case("loop/interactive/one response per line, flushed", answers_each_line,
             input="ping; notification; blank; 'not json'; ping sent in two pieces"),
        Case("loop/interactive/last line answered when input ends", unterminated_last_line,
             input="ping without line feed, then end of input"),
    ]


def input_closed_case(runner):
    def body():
        with Sandbox(runner) as box:
            expect_completed(box.run([], b""), status=0, stdout=b"", stderr=b"")
    return Case("loop/end/input closed at once", body, input="empty stdin")


def cases(runner):
    out = [line_case(runner, *row) for row in LINES]
    out.extend(long_line_case(runner, *row) for row in LONG_LINES)
    out.append(input_closed_case(runner))
    out.extend(interactive_cases(runner))
    out.append(closed_output_case(runner))
    out.append(output_closed_later_case(runner))
    return out
