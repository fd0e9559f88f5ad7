"""`hook`: one event from each host on standard input, the written pages
checked with the settings as `check <page>` would, the answer line on
standard output; every failure of the hook's own ends with status 0, nothing
on standard output and one line on standard error."""

import glob
import json
import os
import re

from harness import Case, Sandbox, compact, expect_completed, expect_equal, expect_true, show
from cases_check import TERMS, rel, settings_text

PAGE = "<html><body>\n<p>A world-class oven</p>\n</body></html>\n"
CLEAN = "<html><body>\n<p>A good oven</p>\n</body></html>\n"
TERM_SETTINGS = settings_text({TERMS: ["world-class"]})
LINE = '%s:2:6: writing.blockedTerms: blocked term "world-class"'


HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, os.pardir, "hook_events")
SAMPLE_PAGE = ('<!doctype html>\n<html lang="en">\n<head><title>Welcome</title></head>\n<body>\n'
               "<p>We bring synergy to every team.</p>\n</body>\n</html>\n")
SAMPLE_LINE = '%s:5:13: writing.blockedTerms: blocked term "synergy"'


def one_page(shown):
    return ("The file %s was written and saved, but it breaks the user's copy preferences; "
            "revise it to follow them.\n" % shown) + LINE % shown


def answer(reason):
    return (compact({"decision": "block", "reason": reason}) + "\n").encode()


def claude(path, cwd, tool="Write"):
    return {"session_id": "s1", "transcript_path": "/t.jsonl", "cwd": cwd,
            "hook_event_name": "PostToolUse", "tool_name": tool,
            "tool_input": {"file_path": path, "content": "x"}, "tool_response": {"success": True}}


def gemini(path, cwd):
    return {"session_id": "s1", "cwd": cwd, "hook_event_name": "AfterTool", "tool_name": "write_file",
            "tool_input": {"file_path": path, "content": "x"}, "tool_response": {"llmContent": "ok"}}


def codex(patch, cwd):
    return {"session_id": "s1", "cwd": cwd, "hook_event_name": "PostToolUse", "tool_name": "apply_patch",
            "tool_input": {"command": patch}, "tool_response": "Done"}


def copilot(path, cwd, as_text):
    args = {"path": path, "file_text": "x"}
    return {"timestamp": 1704614400000, "cwd": cwd, "toolName": "create",
            "toolArgs": json.dumps(args) if as_text else args,
            "toolResult": {"resultType": "success", "textResultForLlm": "Created"}}


def vscode(tool, tool_input, cwd):
    return {"timestamp": "2026-01-01T00:00:00Z", "cwd": cwd, "sessionId": "s", "hook_event_name": "PostToolUse",
            "tool_name": tool, "tool_input": tool_input, "tool_use_id": "t1"}


def cases(runner):
    native = runner.native

    def run_hook(box, event, args=(), env=None):
        data = event if isinstance(event, bytes) else json.dumps(event).encode()
        return box.run(["hook"] + list(args), stdin_bytes=data, env_extra=box.env if env is None else env)

    def site(box, settings=TERM_SETTINGS):
        page = box.write("site/page.html", PAGE)
        if settings is not None:
            box.write_settings(settings)
        return page

    # ------------------------------------------------------------ each host's write

    def host_case(make_event):
        def body():
            with Sandbox(runner) as box:
                page = site(box)
                result = run_hook(box, make_event(native(page), native(box.root)))
                expect_completed(result, status=0, stdout=answer(one_page(rel(runner, "site/page.html"))),
                                 stderr=b"")
        return body

    hosts = [
        ("claude code write", lambda page, cwd: claude(page, cwd)),
        ("claude code edit", lambda page, cwd: claude(page, cwd, "Edit")),
        ("gemini write_file", gemini),
        ("codex add file", lambda page, cwd: codex("*** Begin Patch\n*** Add File: site/page.html\n+x\n*** End Patch\n", cwd)),
        ("copilot toolArgs as text", lambda page, cwd: copilot(page, cwd, True)),
        ("copilot toolArgs as object", lambda page, cwd: copilot(page, cwd, False)),
        ("copilot in claude form", lambda page, cwd: {"cwd": cwd, "hook_event_name": "PostToolUse",
                                                      "tool_name": "Write", "tool_input": {"path": page}}),
        ("vscode filePath", lambda page, cwd: vscode("create_file", {"filePath": page, "content": "x"}, cwd)),
    ]
    out = [Case("hook/host/" + name, host_case(make), input=name) for name, make in hosts]

    def mdx_page():
        with Sandbox(runner) as box:
            site(box)
            page = box.write("site/page.MDX", "<Note>\n<p>A world-class oven</p>\n{/* x */}</Note>\n")
            result = run_hook(box, claude(native(page), native(box.root)))
            expect_completed(result, status=0, stdout=answer(one_page(rel(runner, "site/page.MDX"))), stderr=b"")

    out.append(Case("hook/page/an MDX page is checked as MDX", mdx_page))

    def page_outside_cwd():
        with Sandbox(runner) as box:
            page = site(box)
            box.mkdir("elsewhere")
            result = run_hook(box, claude(native(page), native(box.path("elsewhere"))))
            expect_completed(result, status=0, stdout=answer(one_page(native(page))), stderr=b"")

    def codex_several_files():
        with Sandbox(runner) as box:
            box.write_settings(TERM_SETTINGS)
            box.write("site/a.html", PAGE)
            box.write("site/c.html", PAGE)       # moved here from b.html
            box.write("site/clean.html", CLEAN)
            box.write("notes.txt", "world-class")
            outside = box.write("out/o.html", PAGE)
            patch = ("*** Begin Patch\n"
                     "*** Add File: a.html\n+x\n"
                     "*** Update File: b.html\n*** Move to: c.html\n@@\n-a\n+b\n"
                     "*** Delete File: d.html\n"
                     "*** Update File: clean.html\n@@\n-a\n+b\n"
                     "*** Add File: ../notes.txt\n+x\n"
                     "*** Update File: %s\n@@\n-a\n+b\n"
                     "*** Update File: a.html\n@@\n-a\n+b\n"
                     "*** End Patch\n" % native(outside))
            # b.html has moved away, d.html is deleted, notes.txt is not a page,
            # a.html is named twice; the page above the event's folder is shown
            # absolute.
            result = run_hook(box, codex(patch, native(box.path("site"))))
            shown = ("a.html", "c.html", native(outside))
            reason = ("The files %s, %s and %s were written and saved, but they break the user's copy "
                      "preferences; revise them to follow them.\n" % shown
                      + "\n".join(LINE % page for page in shown))
            expect_completed(result, status=0, stdout=answer(reason), stderr=b"")

    def codex_relative_below():
        with Sandbox(runner) as box:
            site(box)
            patch = "*** Begin Patch\n*** Update File: site/page.html\n@@\n-a\n+b\n*** End Patch"
            result = run_hook(box, codex(patch, native(box.root)))
            expect_completed(result, status=0, stdout=answer(one_page(rel(runner, "site/page.html"))),
                             stderr=b"")

    def codex_all_gone():
        with Sandbox(runner) as box:
            site(box)
            patch = "*** Begin Patch\n*** Update File: site/old.html\n*** Move to: site/new.html\n*** End Patch"
            result = run_hook(box, codex(patch, native(box.root)))
            expect_completed(result, status=0, stdout=b"")
            expect_true("one line on stderr naming the missing page",
                        result.stderr.startswith(b"velmora-settings hook: no written page left to check (")
                        and result.stderr.count(b"\n") == 1, show(result.stderr))

    # The events the real hosts sent, recorded in tests/hook_events: their
    # scratch folder becomes the sandbox, the pages they wrote are put there.
    def sample_case(path):
        def body():
            with Sandbox(runner) as box:
                box.write_settings(settings_text({TERMS: ["synergy"]}))
                box.write("project/site/index.html", SAMPLE_PAGE)
                written = ["site/index.html"]
                with open(path, encoding="utf-8") as handle:
                    text = handle.read()
                if "*** Move to: site/team.html" in text:
                    box.write("project/site/team.html", SAMPLE_PAGE)
                    written.append("site/team.html")
                scratch = json.dumps(native(box.root))[1:-1]
                dashed = box.root.replace("/", "-")
                text = text.replace("@SCRATCH_DASHED@", dashed).replace("@SCRATCH@", scratch)
                result = run_hook(box, text.encode("utf-8"))
                shown = [rel(runner, page) for page in written]
                if len(shown) == 1:
                    heading = ("The file %s was written and saved, but it breaks the user's copy "
                               "preferences; revise it to follow them." % shown[0])
                else:
                    heading = ("The files %s and %s were written and saved, but they break the user's "
                               "copy preferences; revise them to follow them." % tuple(shown))
                reason = "\n".join([heading] + [SAMPLE_LINE % page for page in shown])
                expect_completed(result, status=0, stdout=answer(reason), stderr=b"")
        return body

    samples = sorted(glob.glob(os.path.join(SAMPLES, "*.json")))
    out += [Case("hook/sample/" + os.path.basename(path), sample_case(path), input=path) for path in samples]

    out += [
        Case("hook/paths/outside the event's folder shown absolute", page_outside_cwd),
        Case("hook/codex/several files, moves, deletions, others skipped", codex_several_files),
        Case("hook/codex/relative path below cwd", codex_relative_below),
        Case("hook/codex/every file gone", codex_all_gone),
    ]

    # ------------------------------------------------------------ settings

    def settings_home_argument():
        with Sandbox(runner) as box:
            page = box.write("site/page.html", PAGE)
            box.write("elsewhere/settings.json", TERM_SETTINGS)
            # SETTINGS_DATA_HOME names a folder without settings; the argument wins.
            result = run_hook(box, claude(native(page), native(box.root)),
                              args=["--settings-home", native(box.path("elsewhere"))])
            expect_completed(result, status=0, stdout=answer(one_page(rel(runner, "site/page.html"))),
                             stderr=b"")
            result = run_hook(box, claude(native(page), native(box.root)))
            expect_completed(result, status=0, stdout=b"", stderr=b"")

    def nearest_project():
        with Sandbox(runner) as box:
            page = box.write("site/blog/page.html", PAGE)
            key = runner.key(box.path("site"))
            box.write_settings(settings_text({}, {key: {TERMS: ["world-class"]}}))
            result = run_hook(box, gemini(native(page), native(box.root)))
            expect_completed(result, status=0, stdout=answer(one_page(rel(runner, "site/blog/page.html"))),
                             stderr=b"")

    def silent(name, settings, page_text):
        def body():
            with Sandbox(runner) as box:
                page = box.write("site/page.html", page_text)
                if settings is not None:
                    box.write_settings(settings)
                result = run_hook(box, claude(native(page), native(box.root)))
                expect_completed(result, status=0, stdout=b"", stderr=b"")
        return Case("hook/silent/" + name, body)

    out += [
        Case("hook/settings/--settings-home overrides SETTINGS_DATA_HOME", settings_home_argument),
        Case("hook/settings/nearest project folder", nearest_project),
        silent("page passes", TERM_SETTINGS, CLEAN),
        silent("nothing configured", settings_text(), PAGE),
        silent("no settings file", None, PAGE),
    ]

    # ------------------------------------------------------------ events that name no page

    def no_page(name, make_event, broken_settings=True):
        def body():
            with Sandbox(runner) as box:
                box.write("site/notes.txt", "world-class")
                box.write("site/page.htm", PAGE)
                box.write("site/page.html", PAGE)
                # A broken settings file is never read for these: they end first.
                box.write_settings("{" if broken_settings else TERM_SETTINGS)
                result = run_hook(box, make_event(box))
                expect_completed(result, status=0, stdout=b"", stderr=b"")
        return Case("hook/no page/" + name, body)

    out += [
        no_page("a text file", lambda box: claude(native(box.path("site/notes.txt")), native(box.root))),
        no_page(".htm is not read by the check", lambda box: claude(native(box.path("site/page.htm")), native(box.root))),
        no_page("claude read tool", lambda box: claude(native(box.path("site/page.html")), native(box.root), "Read")),
        no_page("vscode terminal tool", lambda box: vscode("run_in_terminal", {"command": "ls"}, native(box.root))),
        no_page("vscode read tool without filePath", lambda box: vscode("read_file", {"path": "x.html"}, native(box.root))),
        no_page("codex delete only", lambda box: codex("*** Begin Patch\n*** Delete File: site/page.html\n*** End Patch",
                                                       native(box.root))),
        no_page("session start", lambda box: {"cwd": native(box.root), "hook_event_name": "SessionStart"}),
    ]

    # ------------------------------------------------------------ failures: status 0, stdout empty

    def failure(name, make_event, stderr, args=(), settings=TERM_SETTINGS):
        def body():
            with Sandbox(runner) as box:
                page = site(box, settings)
                result = run_hook(box, make_event(box, page), args=args)
                expect_completed(result, status=0, stdout=b"", stderr=stderr)
        return Case("hook/failure/" + name, body)

    def event_of(box, page):
        return claude(native(page), native(box.root))

    out += [
        failure("not JSON", lambda box, page: b"page.html\n",
                re.compile(rb"velmora-settings hook: Hook event is not JSON: [^\n]*\n")),
        failure("empty input", lambda box, page: b"",
                re.compile(rb"velmora-settings hook: Hook event is not JSON: [^\n]*\n")),
        failure("an array", lambda box, page: b"[]", b"velmora-settings hook: Hook event is not a JSON object\n"),
        failure("unknown shape", lambda box, page: {"file_path": native(page)},
                b"velmora-settings hook: Hook event of an unknown shape\n"),
        failure("write without its file", lambda box, page: {"hook_event_name": "PostToolUse", "tool_name": "Write",
                                                             "tool_input": {}},
                b"velmora-settings hook: Hook event names no written file\n"),
        failure("broken settings", event_of, re.compile(rb"velmora-settings hook: Settings: Invalid settings file: [^\n]*\n"),
                settings="{"),
        failure("unknown argument", event_of,
                b"velmora-settings hook: Usage: velmora-settings hook [--settings-home <folder>]\n", args=["--project", "x"]),
        failure("--settings-home without its folder", event_of,
                b"velmora-settings hook: Usage: velmora-settings hook [--settings-home <folder>]\n", args=["--settings-home"]),
        failure("page gone", lambda box, page: claude(native(box.path("site/gone.html")), native(box.root)),
                re.compile(rb"velmora-settings hook: no written page left to check \([^\n]*gone\.html: [^\n]*\)\n")),
        failure("page not UTF-8", lambda box, page: (box.write("site/page.html", b"<p>\xff</p>"), event_of(box, page))[1],
                re.compile(rb"velmora-settings hook: no written page left to check \([^\n]*: HTML must be UTF-8\)\n")),
    ]

    def oversized():
        with Sandbox(runner) as box:
            page = site(box)
            event = json.dumps(claude(native(page), native(box.root))).encode()
            data = event + b" " * (64 * 1024 * 1024 + 1 - len(event))
            result = run_hook(box, data)
            expect_completed(result, status=0, stdout=b"", stderr=b"velmora-settings hook: Hook event exceeds 64 MiB\n")
            # Exactly 64 MiB is read.
            result = run_hook(box, data[:-1])
            expect_completed(result, status=0, stdout=answer(one_page(rel(runner, "site/page.html"))))

    def not_unicode_argument():
        with Sandbox(runner) as box:
            page = site(box)
            result = box.run(["hook", "--settings-home", b"\xff".decode("utf-8", "surrogateescape")],
                             stdin_bytes=json.dumps(event_of(box, page)).encode(), env_extra=box.env)
            expect_completed(result, status=0, stdout=b"", stderr=b"velmora-settings hook: Argument is not valid Unicode text\n")

    def cut_answer():
        with Sandbox(runner) as box:
            terms = ["term%03d" % i for i in range(150)]
            box.write_settings(settings_text({TERMS: terms}))
            page = box.write("site/page.html", "".join("<p>%s</p>\n" % t for t in terms))
            result = run_hook(box, claude(native(page), native(box.root)))
            expect_equal("status", result.status, 0)
            reason = json.loads(result.stdout.decode())["reason"]
            expect_true("within 2,000 characters", len(reason) <= 2000, str(len(reason)))
            lines = reason.split("\n")
            shown = rel(runner, "site/page.html")
            expect_equal("first line", lines[0], one_page(shown).split("\n")[0])
            kept = lines[1:-1]
            expect_equal("kept lines", kept, ['%s:%d:4: writing.blockedTerms: blocked term "%s"' % (shown, i + 1, t)
                                              for i, t in enumerate(terms[:len(kept)])])
            expect_equal("last line", lines[-1], "... and %d more violations" % (150 - len(kept)))

    out += [
        Case("hook/failure/oversized input", oversized),
        Case("hook/cut/2,000 characters at whole lines", cut_answer),
    ]
    if not runner.windows:
        out.append(Case("hook/failure/--settings-home not Unicode", not_unicode_argument))
    return out
