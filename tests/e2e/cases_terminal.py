"""Settings from the terminal: `get`, `set` and `unset`. Each key set, read
back and cleared, globally and per project; the set_setting validation table
replayed on the command line with the tool's own messages; the grammar's
usage errors; a broken settings file; and a command-line save beside a
running server and under another process's lock."""

import json
import os
import re
import threading
import time

from cases_settings import (ACCEPTED, EMPTY_DOC, REJECTED, get_call, get_result, ok, project_failure_rows,
                            PROJECT_FAILURE_NAMES, set_call, set_result, settings_bytes)
from cases_shared_file import LOCK_PATIENCE, LOCKED, LockHolder, holder_skip
from cases_startup import LOAD_FAILURES
from cases_windows import launch, launcher_path, NO_LAUNCHER
from harness import Case, Raw, Sandbox, compact, expect_completed, expect_equal, pretty, show

H1 = "website.maxH1Words"
PARA = "website.maxParagraphWords"
TERMS = "writing.blockedTerms"
GUIDANCE = "writing.guidance"
LIMITS = (H1, PARA)
H1_INTEGER = "H1 limit must be an integer"
PARA_INTEGER = "Paragraph limit must be an integer"
GET_USAGE = b"Usage: velmora-settings get [<key>] [--project <folder>]\n"
SET_USAGE = b"Usage: velmora-settings set <key> <value>... [--project <folder>]\n"
UNSET_USAGE = b"Usage: velmora-settings unset <key> [--project <folder>]\n"
NOT_UNICODE = b"Argument is not valid Unicode text\n"


def line(message):
    return (message + "\n").encode("utf-8")


def value_line(value):
    """What `get <key>` prints for a value that is set."""
    return line(compact(value))


def settings_output(storage, effective=None, global_=None, project=None):
    """What `get` prints: get_settings' result in the pretty form."""
    return line(pretty({"effective": effective or {}, "global": global_ or {}, "localOnly": True,
                        "project": project, "storagePath": storage}))


def quiet_success(result):
    expect_completed(result, status=0, stdout=b"", stderr=b"")


def refused(result, message):
    expect_completed(result, status=2, stdout=b"", stderr=line(message))


# ---------------------------------------------------------------- each key, both levels

# name, key, words typed after the key, value stored
ROUND_TRIPS = [
    ("H1 limit", H1, ["8"], 8),
    ("paragraph limit", PARA, ["60"], 60),
    ("blocked terms", TERMS, ["synergy", "world class", " Leverage "], ["synergy", "world class", " Leverage "]),
    ("guidance", GUIDANCE, ["Write", "plainly: short words, \u00e9t\u00e9 \U0001F600"],
     "Write plainly: short words, \u00e9t\u00e9 \U0001F600"),
]


def round_trip_case(runner, name, key, words, value, per_project):
    def body():
        with Sandbox(runner) as box:
            box.mkdir("site")
            site_key = runner.key(box.path("site"))
            at = ["--project", "site"] if per_project else []
            quiet_success(box.run(["set", key] + words + at))
            if per_project:
                expect_equal("file after set", box.read_settings(), settings_bytes({}, {site_key: {key: value}}))
                settings = settings_output(box.storage_path, {key: value}, {}, {key: value})
                # The global level does not have it.
                expect_completed(box.run(["get", key]), status=1, stdout=b"", stderr=b"")
            else:
                expect_equal("file after set", box.read_settings(), settings_bytes({key: value}))
                settings = settings_output(box.storage_path, {key: value}, {key: value})
                # A project without the key inherits it.
                expect_completed(box.run(["get", key, "--project", "site"]), status=0, stdout=value_line(value),
                                 stderr=b"")
            expect_completed(box.run(["get", key] + at), status=0, stdout=value_line(value), stderr=b"")
            expect_completed(box.run(["get"] + at), status=0, stdout=settings, stderr=b"")

            quiet_success(box.run(["unset", key] + at))
            cleared = settings_bytes({}, {site_key: {}}) if per_project else settings_bytes({})
            expect_equal("file after unset", box.read_settings(), cleared)
            expect_completed(box.run(["get", key] + at), status=1, stdout=b"", stderr=b"")
            expect_equal("files afterwards", box.files(),
                         ["data", "data/settings.json", "data/settings.json.lock", "site"])
    level = "project" if per_project else "global"
    at_text = " --project site" if per_project else ""
    return Case("terminal/round trip/%s/%s" % (level, name), body,
                input="set %s %s%s; get %s%s; get%s; unset %s%s; get %s%s"
                      % (key, show(words), at_text, key, at_text, at_text, key, at_text, key, at_text))


def missing_file_case(runner):
    def body():
        with Sandbox(runner) as box:
            expect_completed(box.run(["get"]), status=0, stdout=settings_output(box.storage_path), stderr=b"")
            expect_completed(box.run(["get", H1]), status=1, stdout=b"", stderr=b"")
            expect_equal("files afterwards", box.files(), [])
    return Case("terminal/get/no settings file creates none", body, input="no settings.json; get; get " + H1)


def effective_case(runner):
    def body():
        with Sandbox(runner) as box:
            box.mkdir("site")
            site_key = runner.key(box.path("site"))
            stored = {"global": {H1: 12, TERMS: ["a"], "custom": Raw("12.0")},
                      "projects": {site_key: {TERMS: ["b", "c"]}}, "version": 1}
            box.write_settings(compact(stored))
            effective = {H1: 12, TERMS: ["b", "c"], "custom": Raw("12.0")}
            expect_completed(box.run(["get", "--project", "site"]), status=0,
                             stdout=settings_output(box.storage_path, effective, stored["global"],
                                                    {TERMS: ["b", "c"]}), stderr=b"")
            expect_completed(box.run(["get", TERMS, "--project", "site"]), status=0, stdout=b'["b","c"]\n',
                             stderr=b"")
            expect_completed(box.run(["get", TERMS]), status=0, stdout=b'["a"]\n', stderr=b"")
            expect_completed(box.run(["get", H1, "--project", "site"]), status=0, stdout=b"12\n", stderr=b"")
    return Case("terminal/get/effective values per project", body,
                input="global H1 12, terms [a], custom 12.0; project site terms [b, c]; get with and without it")


# ---------------------------------------------------------------- the tool's validation table

def typed_words(arguments_text):
    """The words after `set` that hand set_setting the same key and value as
    these tool arguments, or None when the command line cannot say it (no
    scope, another level, a value of a type no typing gives, a NUL)."""
    if arguments_text is None:
        return None
    arguments = json.loads(arguments_text, parse_int=Raw, parse_float=Raw)
    if not isinstance(arguments, dict) or sorted(arguments) != ["key", "scope", "value"]:
        return None
    key, value = arguments["key"], arguments["value"]
    if arguments["scope"] != "global" or not isinstance(key, str) or isinstance(key, Raw):
        return None
    if key == TERMS:
        terms_ok = isinstance(value, list) and all(isinstance(t, str) and not isinstance(t, Raw) for t in value)
        words = list(value) if terms_ok else None
    elif key in LIMITS:
        words = [str(value)] if isinstance(value, Raw) else None
    elif key == GUIDANCE:
        words = [value] if isinstance(value, str) and not isinstance(value, Raw) else None
    else:
        words = [str(value)] if isinstance(value, str) else None
    if words is None or any("\0" in word for word in [key] + words):
        return None
    if any(word.startswith("--") for word in [key] + words):
        return ["--", key] + words
    return [key] + words


def rejected_case(runner, name, words, message, command="set"):
    def body():
        with Sandbox(runner) as box:
            box.write_settings(EMPTY_DOC)
            refused(box.run([command] + words), message)
            expect_equal("settings file afterwards", box.read_settings(), EMPTY_DOC)
            expect_equal("files afterwards", box.files(), ["data", "data/settings.json"])
    return Case("terminal/%s/rejected/%s" % (command, name), body, input="%s %s" % (command, show(words, 300)))


def accepted_case(runner, name, key, value, stored):
    words = [key] + ([str(value)] if key in LIMITS else list(value) if key == TERMS else [value])

    def body():
        with Sandbox(runner) as box:
            quiet_success(box.run(["set"] + words))
            expect_equal("saved file", box.read_settings(), settings_bytes({key: stored}))
            expect_completed(box.run(["get", key]), status=0, stdout=value_line(value), stderr=b"")
    return Case("terminal/set/accepted/%s" % name, body, input="set %s" % show(words, 300))


# name, words after the command, message: what only typing can give
TYPED_REJECTED = [
    ("H1 eight", [H1, "eight"], H1_INTEGER),
    ("H1 1.5", [H1, "1.5"], H1_INTEGER),
    ("H1 8.0", [H1, "8.0"], H1_INTEGER),
    ("H1 with a leading zero", [H1, "08"], H1_INTEGER),
    ("H1 with a plus sign", [H1, "+8"], H1_INTEGER),
    ("H1 with a space", [H1, " 8"], H1_INTEGER),
    ("H1 empty", [H1, ""], H1_INTEGER),
    ("H1 two numbers", [H1, "8", "9"], H1_INTEGER),
    ("H1 00", [H1, "00"], H1_INTEGER),
    ("paragraph eight", [PARA, "eight"], PARA_INTEGER),
    ("paragraph with a leading zero", [PARA, "060"], PARA_INTEGER),
    ("no value for a limit", [H1], "value is required"),
    ("no value for guidance", [GUIDANCE], "value is required"),
    ("no value for another key", ["custom"], "value is required"),
    ("another key", ["Writing.guidance", "Be", "brief."], "Unknown setting key"),
    ("guidance of blanks joined", [GUIDANCE, " ", "\t"], "Guidance must be 1\u20131000 characters"),
    ("terms differing in case", [TERMS, "Synergy", " synergy "], "Duplicate blocked term"),
    ("101 terms", [TERMS] + ["t%d" % n for n in range(101)], "At most 100 blocked terms"),
]


def key_cases(runner):
    """A key other than the four is refused by `unset` and `get` too."""
    out = []
    for command in ("unset", "get"):
        for name, key in (("lower-case letters", "website.maxh1words"), ("another key", "custom")):
            out.append(rejected_case(runner, name, [key], "Unknown setting key", command))
    return out


def project_failure_cases(runner):
    """The folder after --project fails as the tools' projectPath does."""
    out = []
    for index, name in enumerate(PROJECT_FAILURE_NAMES):
        if name == "NUL inside":
            continue  # a command line cannot hold one
        for command, words in (("set", [H1, "12"]), ("unset", [H1]), ("get", []), ("get", [H1])):
            def body(index=index, command=command, words=words):
                with Sandbox(runner) as box:
                    box.mkdir("site")
                    _, folder, message = project_failure_rows(runner, box)[index]
                    box.write_settings(EMPTY_DOC)
                    before = box.files()
                    refused(box.run([command] + words + ["--project", folder]), message)
                    expect_equal("settings file afterwards", box.read_settings(), EMPTY_DOC)
                    expect_equal("files afterwards", box.files(), before)
            out.append(Case("terminal/%s %s/project fails/%s" % (command, " ".join(words), name), body,
                            input="%s %s --project <%s>" % (command, " ".join(words), name)))
    return out


# ---------------------------------------------------------------- grammar

# name, arguments, standard error
USAGE_ERRORS = [
    ("set alone", ["set"], SET_USAGE),
    ("set with only a folder", ["set", "--project", "site"], SET_USAGE),
    ("unset alone", ["unset"], UNSET_USAGE),
    ("unset with a value", ["unset", H1, "8"], UNSET_USAGE),
    ("get with two keys", ["get", H1, PARA], GET_USAGE),
    ("unknown option", ["set", "--global", H1, "8"], SET_USAGE),
    ("option in another letter case", ["get", "--Project", "site"], GET_USAGE),
    ("option with an equals sign", ["get", "--project=site"], GET_USAGE),
    ("negative-looking number with two dashes", ["set", H1, "--8"], SET_USAGE),
    ("--project twice", ["get", "--project", "site", "--project", "site"], GET_USAGE),
    ("--project last", ["set", H1, "8", "--project"], b"--project requires a folder\n"),
    ("--project last for get", ["get", "--project"], b"--project requires a folder\n"),
]


def usage_case(runner, name, arguments, stderr):
    def body():
        with Sandbox(runner) as box:
            box.mkdir("site")
            expect_completed(box.run(arguments), status=2, stdout=b"", stderr=stderr)
            expect_equal("files afterwards", box.files(), ["site"])
    return Case("terminal/usage/%s" % name, body, input=" ".join(arguments))


def after_double_dash_case(runner):
    def body():
        with Sandbox(runner) as box:
            box.mkdir("site")
            site_key = runner.key(box.path("site"))
            quiet_success(box.run(["set", TERMS, "--project", "site", "--", "--project", "-ish", "--"]))
            terms = ["--project", "-ish", "--"]
            expect_equal("saved file", box.read_settings(), settings_bytes({}, {site_key: {TERMS: terms}}))
            expect_completed(box.run(["get", "--project", "site", "--", TERMS]), status=0,
                             stdout=value_line(terms), stderr=b"")
    return Case("terminal/usage/terms after -- may look like options", body,
                input="set %s --project site -- --project -ish --; get --project site -- %s" % (TERMS, TERMS))


def not_unicode_cases(runner):
    """An argument in use that is not Unicode text: bytes that are not UTF-8
    on POSIX, an unpaired surrogate on Windows (only the launcher passes one)."""
    bad = "\ud800" if runner.windows else b"\xff"
    # name, arguments (bad marks the argument that is not text), standard error
    rows = [
        ("key", ["set", H1, "8"], 1, NOT_UNICODE),
        ("a term", ["set", TERMS, "ok", "term"], 3, NOT_UNICODE),
        ("the folder", ["get", "--project", "site"], 2, NOT_UNICODE),
        ("usage comes first", ["unset", GUIDANCE, "x"], 2, UNSET_USAGE),
    ]
    out = []
    for name, arguments, spoilt, stderr in rows:
        def body(arguments=arguments, spoilt=spoilt, stderr=stderr):
            with Sandbox(runner) as box:
                box.mkdir("site")
                words = list(arguments)
                if runner.windows:
                    words[spoilt] = words[spoilt] + bad
                    result = launch(runner, box, words)
                else:
                    words[spoilt] = words[spoilt].encode() + bad
                    result = box.run(words)
                expect_completed(result, status=2, stdout=b"", stderr=stderr)
                expect_equal("files afterwards", box.files(), ["site"])
        skip = NO_LAUNCHER if runner.windows and not launcher_path() else None
        out.append(Case("terminal/not Unicode/%s" % name, body, skip=skip,
                        input="%s, argument %d spoilt" % (" ".join(arguments), spoilt)))
    return out


# ---------------------------------------------------------------- a broken settings file

def save_refusal(expected, storage):
    """The start-up message "Settings: M" of a load failure as a save's
    refusal, "Could not save <path>: M"."""
    prefix = b"Settings: "
    could_not = ("Could not save %s: " % storage).encode("utf-8")
    if isinstance(expected, bytes):
        return could_not + expected[len(prefix):]
    return re.compile(re.escape(could_not) + expected.pattern[len(prefix):])


def broken_file_case(runner, name, content, expected):
    def body():
        with Sandbox(runner) as box:
            box.mkdir("site")
            box.write_settings(content)
            for words in (["get"], ["get", H1, "--project", "site"]):
                expect_completed(box.run(words), status=2, stdout=b"", stderr=expected)
            for words in (["set", H1, "12"], ["unset", GUIDANCE, "--project", "site"]):
                expect_completed(box.run(words), status=2, stdout=b"",
                                 stderr=save_refusal(expected, box.storage_path))
            expect_equal("settings file afterwards", box.read_settings(), content)
            expect_equal("files afterwards", box.files(),
                         ["data", "data/settings.json", "data/settings.json.lock", "site"])
    return Case("terminal/broken file/%s" % name, body,
                input="settings.json = %s; get; get H1 --project site; set H1 12; unset guidance --project site"
                      % show(content, 120))


def broken_file_validation_case(runner):
    def body():
        with Sandbox(runner) as box:
            box.write_settings(b"{")
            refused(box.run(["set", H1, "81"]), "H1 limit must be 1\u201380")
            expect_equal("settings file afterwards", box.read_settings(), b"{")
    return Case("terminal/broken file/a rejected value is reported first", body,
                input="settings.json = '{'; set H1 81")


# ---------------------------------------------------------------- beside a running server

def beside_a_server_case(runner):
    def body():
        with Sandbox(runner) as box:
            with box.session() as server:
                server.send(set_call("1", H1, 12))
                expect_equal("server's first save", server.receive(), ok("1", set_result(H1, "global", 12)))
                quiet_success(box.run(["set", TERMS, "synergy", "world-class"]))
                both = {H1: 12, TERMS: ["synergy", "world-class"]}
                expect_equal("file after the command line's save", box.read_settings(), settings_bytes(both))
                server.send(get_call("2"))
                expect_equal("server's get_settings", server.receive(),
                             ok("2", get_result(box.storage_path, both, both)))
                server.send(set_call("3", GUIDANCE, "Plain words."))
                expect_equal("server's second save", server.receive(),
                             ok("3", set_result(GUIDANCE, "global", "Plain words.")))
                all_three = dict(both, **{GUIDANCE: "Plain words."})
                expect_completed(box.run(["get"]), status=0,
                                 stdout=settings_output(box.storage_path, all_three, all_three), stderr=b"")
                quiet_success(box.run(["unset", H1]))
                server.send(get_call("4"))
                after = {TERMS: ["synergy", "world-class"], GUIDANCE: "Plain words."}
                expect_equal("server's get_settings after unset", server.receive(),
                             ok("4", get_result(box.storage_path, after, after)))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            expect_equal("file afterwards", box.read_settings(), settings_bytes(after))
    return Case("terminal/beside a server/no save is lost", body,
                input="server sets H1 12; command line sets terms; server's get_settings; server sets guidance; "
                      "command line get, unset H1; server's get_settings")


def waits_for_the_lock_case(runner):
    def body():
        with Sandbox(runner) as box:
            box.write_settings(EMPTY_DOC)
            with LockHolder(runner, box) as holder:
                results = []
                worker = threading.Thread(target=lambda: results.append(
                    box.run(["set", H1, "12"], timeout=LOCK_PATIENCE + 30)))
                worker.start()
                time.sleep(1.0)
                expect_equal("file while the save waits", box.read_settings(), EMPTY_DOC)
                holder.release()
                worker.join()
            quiet_success(results[0])
            expect_equal("file afterwards", box.read_settings(), settings_bytes({H1: 12}))
    return Case("terminal/lock/a save waits for another process's lock", body, skip=holder_skip(runner),
                input="another process holds settings.json.lock; set H1 12; release after 1 s")


def lock_held_too_long_case(runner):
    def body():
        with Sandbox(runner) as box:
            box.write_settings(EMPTY_DOC)
            with LockHolder(runner, box):
                result = box.run(["set", H1, "12"], timeout=LOCK_PATIENCE + 30)
            refused(result, "Could not save %s: %s" % (box.storage_path, LOCKED))
            expect_equal("file afterwards", box.read_settings(), EMPTY_DOC)
    return Case("terminal/lock/a lock held past the bound refuses the save", body, skip=holder_skip(runner),
                input="another process holds settings.json.lock throughout; set H1 12")


def cases(runner):
    out = []
    for name, key, words, value in ROUND_TRIPS:
        out.append(round_trip_case(runner, name, key, words, value, per_project=False))
        out.append(round_trip_case(runner, name, key, words, value, per_project=True))
    out.append(missing_file_case(runner))
    out.append(effective_case(runner))
    for name, arguments, message in REJECTED:
        words = typed_words(arguments)
        if words is not None:
            out.append(rejected_case(runner, "tool table/" + name, words, message))
    out.extend(rejected_case(runner, name, words, message) for name, words, message in TYPED_REJECTED)
    out.extend(accepted_case(runner, name, key, value, stored) for name, key, value, stored in ACCEPTED)
    out.extend(key_cases(runner))
    out.extend(project_failure_cases(runner))
    out.extend(usage_case(runner, *row) for row in USAGE_ERRORS)
    out.append(after_double_dash_case(runner))
    out.extend(not_unicode_cases(runner))
    out.extend(broken_file_case(runner, *row) for row in LOAD_FAILURES)
    out.append(broken_file_validation_case(runner))
    out.append(beside_a_server_case(runner))
    out.append(waits_for_the_lock_case(runner))
    out.append(lock_held_too_long_case(runner))
    return out
