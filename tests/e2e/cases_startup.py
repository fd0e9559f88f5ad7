"""Start-up: loading the settings file once, the load messages, the choice of mode."""

import os
import re

from harness import (Case, Sandbox, expect_completed, expect_equal, json_text, permission_bits_skip, request,
                     result_line, show, tool_call, tool_success, unprivileged)

MIB = 1048576
PING = request("1", "ping")
PONG = result_line("1", "{}")
EMPTY_DOC = b'{"global":{},"projects":{},"version":1}'
USAGE = (b"Usage: velmora-settings.exe check <html-file-or-directory> "
         b"[--project <project-directory>]\n")


def nested_member(levels):
    """A valid document whose extra member nests arrays so that the whole
    document is `levels` deep (the root object is level 1)."""
    arrays = levels - 1
    return b'{"global":{},"projects":{},"version":1,"x":' + b"[" * arrays + b"]" * arrays + b"}"


def padded_to(size, filler=b" "):
    return EMPTY_DOC + filler * (size - len(EMPTY_DOC))


def exact(message):
    return ("Settings: " + message + "\n").encode("utf-8")


def pattern(regex):
    return re.compile(("Settings: " + regex + "\n").encode("utf-8"))


INVALID = "Invalid settings file: "
UNSUPPORTED = exact("Unsupported settings file format")
TOO_BIG = exact("Settings file exceeds 1 MiB")

# name, file content, expected standard error
LOAD_FAILURES = [
    ("empty file", b"", exact(INVALID + "unexpected end of input at line 1 column 1")),
    ("only blanks", b" \n\t \r\n", pattern(re.escape(INVALID) + r"unexpected end of input at line \d+ column \d+")),
    ("byte-order mark", b"\xef\xbb\xbf" + EMPTY_DOC, exact(INVALID + "byte order mark at line 1 column 1")),
    ("second object on the next line", EMPTY_DOC + b"\n{}\n", exact(INVALID + "trailing characters at line 2 column 1")),
    ("text after the object", EMPTY_DOC + b" x", exact(INVALID + "trailing characters at line 1 column 41")),
    ("comma before the closing brace", EMPTY_DOC[:-1] + b",}", exact(INVALID + "unexpected character at line 1 column 40")),
    ("128 levels", nested_member(128), exact(INVALID + "nesting too deep at line 1 column 170")),
    ("invalid UTF-8 in a string",
     b'{"global":{"writing.guidance":"\xff"},"projects":{},"version":1}',
     exact(INVALID + "invalid UTF-8 at line 1 column 32")),
    ("number beyond double", b'{"global":{},"projects":{},"version":1,"x":1e400}',
     pattern(re.escape(INVALID) + r"number out of range at line 1 column \d+")),
    ("unpaired surrogate escape", b'{"global":{},"projects":{},"version":1,"x":"\\ud800"}',
     pattern(re.escape(INVALID) + r"unpaired surrogate escape at line 1 column \d+")),
    ("raw tab in a string", b'{"global":{},"projects":{},"version":1,"x":"a\tb"}',
     exact(INVALID + "control character in string at line 1 column 46")),
    ("root array", b"[]", UNSUPPORTED),
    ("root null", b"null", UNSUPPORTED),
    ("root text", b'"settings"', UNSUPPORTED),
    ("empty object", b"{}", UNSUPPORTED),
    ("version 1.0", b'{"global":{},"projects":{},"version":1.0}', UNSUPPORTED),
    ("version 1e0", b'{"global":{},"projects":{},"version":1e0}', UNSUPPORTED),
    ("version 2", b'{"global":{},"projects":{},"version":2}', UNSUPPORTED),
    ("version 0", b'{"global":{},"projects":{},"version":0}', UNSUPPORTED),
    ("version -1", b'{"global":{},"projects":{},"version":-1}', UNSUPPORTED),
    ("version as text", b'{"global":{},"projects":{},"version":"1"}', UNSUPPORTED),
    ("version missing", b'{"global":{},"projects":{}}', UNSUPPORTED),
    ("global array", b'{"global":[],"projects":{},"version":1}', UNSUPPORTED),
    ("global null", b'{"global":null,"projects":{},"version":1}', UNSUPPORTED),
    ("global missing", b'{"projects":{},"version":1}', UNSUPPORTED),
    ("projects text", b'{"global":{},"projects":"x","version":1}', UNSUPPORTED),
    ("projects missing", b'{"global":{},"version":1}', UNSUPPORTED),
    ("1 MiB and one byte of valid JSON", padded_to(MIB + 1), TOO_BIG),
    ("1 MiB and one byte of garbage", b"\xff" * (MIB + 1), TOO_BIG),
    ("3 MiB", padded_to(3 * MIB), TOO_BIG),
]

CHECK_ONLY_ROWS = ["empty file", "second object on the next line", "root array",
                   "1 MiB and one byte of valid JSON"]
CHECK_PROJECT_ROWS = ["byte-order mark", "version as text"]

# name, file content: each loads, and the file is left as it was
LOADS = [
    ("compact", EMPTY_DOC),
    ("compact, line feed and blanks", EMPTY_DOC + b"\n \t\r\n"),
    ("pretty with CR LF", b'{\r\n  "global": {},\r\n  "projects": {},\r\n  "version": 1\r\n}\r\n'),
    ("127 levels", nested_member(127)),
    ("exactly 1 MiB", padded_to(MIB)),
    ("unused members of any type",
     b'{"global":{"other":[1,{"a":null}]},"projects":{"not a key":5},"version":1,"zeta":true}'),
]


def load_failure_case(runner, name, content, expected, args, stdin):
    def body():
        with Sandbox(runner) as box:
            box.write_settings(content)
            result = box.run(args, stdin)
            expect_completed(result, status=2, stdout=b"", stderr=expected)
            expect_equal("settings file afterwards", box.read_settings(), content)
    mode = "check " + " ".join(args[1:]) if args else "server"
    return Case("startup/load failure/%s/%s" % (mode.strip(), name), body,
                input="settings.json = %s; arguments %r; stdin %s" % (show(content), args, show(stdin)))


def load_ok_case(runner, name, content):
    def body():
        with Sandbox(runner) as box:
            box.write_settings(content)
            result = box.run([], PING + b"\n")
            expect_completed(result, status=0, stdout=PONG, stderr=b"")
            expect_equal("settings file afterwards", box.read_settings(), content)
    return Case("startup/loads/%s" % name, body, input="settings.json = %s; stdin ping" % show(content))


def content_loaded_case(runner):
    """Exactly 1 MiB of real content: the whole document is in memory."""
    filler = "a" * (MIB - len('{"global":{"x":""},"projects":{},"version":1}'))
    content = ('{"global":{"x":"%s"},"projects":{},"version":1}' % filler).encode()

    def body():
        with Sandbox(runner) as box:
            box.write_settings(content)
            result = box.serve([tool_call("1", "get_settings")])
            values = '{"x":"%s"}' % filler
            structured = ('{"effective":%s,"global":%s,"localOnly":true,"project":null,"storagePath":%s}'
                          % (values, values, json_text(box.storage_path)))
            expect_completed(result, status=0, stdout=result_line("1", tool_success(structured)), stderr=b"")
    return Case("startup/loads/exactly 1 MiB of content is all read", body,
                input="settings.json: global.x holding %d letters (1,048,576 bytes); get_settings" % len(filler))


def repeated_member_case(runner):
    content = (b'{"global":{"website.maxH1Words":5,"website.maxH1Words":9},'
               b'"global":{"writing.guidance":"later"},"projects":{},"version":1}')

    def body():
        with Sandbox(runner) as box:
            box.write_settings(content)
            result = box.serve([tool_call("1", "get_settings")])
            values = '{"writing.guidance":"later"}'
            structured = ('{"effective":%s,"global":%s,"localOnly":true,"project":null,"storagePath":%s}'
                          % (values, values, json_text(box.storage_path)))
            expect_completed(result, status=0, stdout=result_line("1", tool_success(structured)), stderr=b"")
    return Case("startup/loads/a repeated member keeps the last value", body,
                input="settings.json = %s; get_settings" % show(content))


def folder_as_file_case(runner):
    def body():
        with Sandbox(runner) as box:
            os.makedirs(box.settings_file)
            result = box.run([], PING + b"\n")
            tail = runner.os_error(21, 5)
            expect_completed(result, status=2, stdout=b"",
                             stderr=re.compile(b"Settings: [^\n]+" + re.escape(tail.encode()) + b"\n"))
    return Case("startup/load failure/server/settings.json is a folder", body,
                input="settings.json is a folder; stdin ping")


def unreadable_case(runner):
    def body():
        with Sandbox(runner) as box:
            box.write_settings(EMPTY_DOC)
            os.chmod(box.settings_file, 0)
            with unprivileged(box) as spawner:
                result = spawner.run([], PING + b"\n", env_extra=box.env, cwd=box.root)
            expect_completed(result, status=2, stdout=b"",
                             stderr=re.compile(b"Settings: [^\n]+ \\(os error 13\\)\n"))
    return Case("startup/load failure/server/settings.json not readable", body,
                input="settings.json with mode 000 (run as the user nobody when the suite runs as root)",
                skip=permission_bits_skip(runner))


# name, arguments: the tool server runs and ignores them
SERVER_ARGUMENTS = [
    ("no arguments", []),
    ("CHECK", ["CHECK"]),
    ("Check", ["Check"]),
    ("check with a blank", ["check "]),
    ("checks", ["checks"]),
    ("help without dashes", ["help"]),
    ("--Version", ["--Version"]),
    ("check as second argument", ["serve", "check", "site"]),
    ("empty argument", [""]),
    ("not UTF-8", [b"\xff\xfe"]),
]


def server_mode_case(runner, name, args):
    def body():
        with Sandbox(runner) as box:
            result = box.run(args, PING + b"\n")
            expect_completed(result, status=0, stdout=PONG, stderr=b"")
            expect_equal("files created", box.files(), [])
    return Case("startup/mode/server runs/%s" % name, body, input="arguments %r; stdin ping" % (args,))


def nothing_created_cases(runner):
    """Starting never creates the settings file or its folder."""
    runs = [
        ("server, input closed at once", [], b"", 0, b"", b""),
        ("server, one ping", [], PING + b"\n", 0, PONG, b""),
        ("check without a target", ["check"], b"", 2, b"", USAGE),
    ]
    cases = []
    for name, args, stdin, status, stdout, stderr in runs:
        def body(args=args, stdin=stdin, status=status, stdout=stdout, stderr=stderr):
            with Sandbox(runner) as box:
                env = box.env
                env["SETTINGS_DATA_HOME"] = runner.native(box.path("missing", "deeper"))
                result = box.run(args, stdin, env)
                expect_completed(result, status=status, stdout=stdout, stderr=stderr)
                expect_equal("files created", box.files(), [])
        cases.append(Case("startup/no file/%s" % name, body,
                          input="SETTINGS_DATA_HOME names a missing folder; arguments %r; stdin %s"
                          % (args, show(stdin))))
    return cases


def settings_home_is_file_case(runner):
    """A settings path below a file has no metadata: the empty document."""
    def body():
        with Sandbox(runner) as box:
            blocker = box.write("blocker", b"plain file")
            env = {"SETTINGS_DATA_HOME": runner.native(os.path.join(blocker, "sub"))}
            result = box.run([], PING + b"\n", env)
            expect_completed(result, status=0, stdout=PONG, stderr=b"")
            expect_equal("files afterwards", box.files(), ["blocker"])
    return Case("startup/no file/settings folder below a plain file", body,
                input="SETTINGS_DATA_HOME = <file>/sub; stdin ping")


def cases(runner):
    out = []
    for name, content, expected in LOAD_FAILURES:
        out.append(load_failure_case(runner, name, content, expected, [], PING + b"\n"))
    # In check mode the load failure comes first: no usage line, no "--project" message.
    by_name = {row[0]: row for row in LOAD_FAILURES}
    for args, names in ((["check"], CHECK_ONLY_ROWS), (["check", "site", "--project"], CHECK_PROJECT_ROWS)):
        for name in names:
            _, content, expected = by_name[name]
            out.append(load_failure_case(runner, name, content, expected, args, b""))
    out.append(folder_as_file_case(runner))
    out.append(unreadable_case(runner))
    for name, content in LOADS:
        out.append(load_ok_case(runner, name, content))
    out.append(content_loaded_case(runner))
    out.append(repeated_member_case(runner))
    for name, args in SERVER_ARGUMENTS:
        out.append(server_mode_case(runner, name, args))
    out.extend(nothing_created_cases(runner))
    out.append(settings_home_is_file_case(runner))
    return out
