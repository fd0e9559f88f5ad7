"""The `sync` command and the companion files: CLAUDE.md, CLAUDE.local.md,
.claude/CLAUDE.md and GEMINI.md import AGENTS.md through a block of ours.
Preview, --apply and --check with their reports, texts, diffs and exit
statuses, the refusals, and the same project through sync_agents_md."""

import os

from cases_agents import END, NOTE, START, h1_line, section, settings_text, sync_call
from harness import (Case, Sandbox, compact, expect_completed, expect_equal, pretty, result_line, tool_failure,
                     tool_success)

MIB = 1048576
USAGE = b"Usage: velmora-settings sync <project-folder> [--apply | --check] [--format json|text]\n"
S = section(h1_line(8))
SETTINGS = settings_text({"website.maxH1Words": 8})
COMPANIONS = [("CLAUDE.md", "@AGENTS.md"), ("CLAUDE.local.md", "@AGENTS.md"),
              (".claude/CLAUDE.md", "@../AGENTS.md"), ("GEMINI.md", "@./AGENTS.md")]


def block(import_line):
    return "%s\n%s\n%s" % (START, import_line, END)


def report(box, runner, applied, would_change, companions=None):
    """The sync report; `companions` a list of (file, wouldChange) or None."""
    value = {"applied": applied, "managedSection": S, "note": NOTE,
             "path": runner.join(runner.key(box.path("proj")), "AGENTS.md"), "wouldChange": would_change}
    if companions is not None:
        value["companions"] = [{"file": file, "wouldChange": change} for file, change in companions]
    return value


def pretty_out(value):
    return (pretty(value) + "\n").encode("utf-8")


def project(box, files):
    """<box>/proj with `files` ({relative path: bytes}) and the settings."""
    box.write_settings(SETTINGS)
    box.mkdir("proj")
    for name, data in files.items():
        box.write("proj/" + name, data)
    return box.path("proj")


def snapshot(box):
    out = []
    for name in box.files():
        path = box.path(name)
        if os.path.islink(path) or not os.path.isfile(path):
            out.append((name, None, None))
        else:
            out.append((name, box.read(name), os.stat(path).st_mtime_ns))
    return out


# ---------------------------------------------------------------- the companion table

# state, bytes before (None: no such file), bytes after an apply for the
# file's import line `i`, and whether it changes.
def states(i):
    b = block(i).encode()
    other = b"@AGENTS.md" if i != "@AGENTS.md" else b"@./AGENTS.md"
    return [
        ("missing", None, None, False),
        ("imports already", b"# Notes\r\n" + i.encode() + b"\r\n", b"# Notes\r\n" + i.encode() + b"\r\n", False),
        ("block missing", b"# Notes\r\nTabs.\r\n\r\n", b"# Notes\r\nTabs.\n\n" + b + b"\n", True),
        ("block stale", b"# Notes\n\n" + START.encode() + b"\n" + other + b"\n" + END.encode() + b"\n",
         b"# Notes\n\n" + b + b"\n", True),
        ("import only in a fence", b"```\n" + i.encode() + b"\n```\n", b"```\n" + i.encode() + b"\n```\n\n" + b + b"\n",
         True),
        ("block while importing elsewhere", b"# Notes\n" + i.encode() + b"\n\n" + b + b"\n",
         b"# Notes\n" + i.encode() + b"\n", True),
    ]


def companion_cases(runner):
    out = []
    for file, import_line in COMPANIONS:
        for state, before, after, changes in states(import_line):
            def body(file=file, before=before, after=after, changes=changes):
                with Sandbox(runner) as box:
                    files = {"AGENTS.md": S.encode() + b"\n"}
                    if before is not None:
                        files[file] = before
                    folder = runner.native(project(box, files))
                    listed = None if before is None else [(file, changes)]
                    untouched = snapshot(box)
                    expect_completed(box.run(["sync", folder]), status=0,
                                     stdout=pretty_out(report(box, runner, False, False, listed)), stderr=b"")
                    expect_completed(box.run(["sync", folder, "--check"]), status=1 if changes else 0,
                                     stdout=pretty_out(report(box, runner, False, False, listed)), stderr=b"")
                    expect_equal("files after preview and check", snapshot(box), untouched)
                    expect_completed(box.run(["sync", "--apply", folder]), status=0,
                                     stdout=pretty_out(report(box, runner, changes, False, listed)), stderr=b"")
                    if before is not None:
                        expect_equal(file + " afterwards", box.read("proj/" + file), after)
                    settled = snapshot(box)
                    if not changes:
                        expect_equal("files after an apply that changes nothing", settled, untouched)
                    settled_listed = None if before is None else [(file, False)]
                    expect_completed(box.run(["sync", folder, "--check"]), status=0,
                                     stdout=pretty_out(report(box, runner, False, False, settled_listed)),
                                     stderr=b"")
                    expect_equal("files after the second check", snapshot(box), settled)
            out.append(Case("sync/companion/%s/%s" % (file, state), body,
                            input="AGENTS.md in step; %s %s; sync, --check, --apply, --check" % (file, state)))
    return out


def every_file_case(runner):
    """One apply gives CLAUDE.md, .claude/CLAUDE.md and GEMINI.md each an
    import; a second apply changes nothing; the tool reports the same."""

    def body():
        with Sandbox(runner) as box:
            folder = runner.native(project(box, {"CLAUDE.md": b"# C\n", ".claude/CLAUDE.md": b"",
                                                 "GEMINI.md": b"# G"}))
            listed = [("CLAUDE.md", True), (".claude/CLAUDE.md", True), ("GEMINI.md", True)]
            request = sync_call("1", {"projectPath": folder})
            expect_completed(box.serve([request]), status=0, stderr=b"",
                             stdout=result_line("1", tool_success(compact(report(box, runner, False, True, listed)))))
            expect_equal("files after the tool's preview", box.files(),
                         ["data", "data/settings.json", "proj", "proj/.claude", "proj/.claude/CLAUDE.md",
                          "proj/CLAUDE.md", "proj/GEMINI.md"])
            expect_completed(box.run(["sync", folder, "--apply"]), status=0, stderr=b"",
                             stdout=pretty_out(report(box, runner, True, True, listed)))
            expect_equal("AGENTS.md", box.read("proj/AGENTS.md"), S.encode() + b"\n")
            expect_equal("CLAUDE.md", box.read("proj/CLAUDE.md"), b"# C\n\n" + block("@AGENTS.md").encode() + b"\n")
            expect_equal(".claude/CLAUDE.md", box.read("proj/.claude/CLAUDE.md"),
                         block("@../AGENTS.md").encode() + b"\n")
            expect_equal("GEMINI.md", box.read("proj/GEMINI.md"), b"# G\n\n" + block("@./AGENTS.md").encode() + b"\n")
            settled = snapshot(box)
            request = sync_call("2", {"projectPath": folder, "apply": True})
            quiet = [(file, False) for file, _ in listed]
            expect_completed(box.serve([request]), status=0, stderr=b"",
                             stdout=result_line("2", tool_success(compact(report(box, runner, False, False, quiet)))))
            expect_equal("files after the second apply", snapshot(box), settled)

    return [Case("sync/companion/one apply for every file", body,
                 input="CLAUDE.md, .claude/CLAUDE.md, GEMINI.md, no AGENTS.md; tool preview, --apply, tool apply")]


# ---------------------------------------------------------------- text format and diffs

def text_cases(runner):
    out = []
    claude_block = block("@AGENTS.md")
    # The stale AGENTS.md holds an H1 limit of 5.
    old = section(h1_line(5))
    diff = ("--- a/AGENTS.md\n+++ b/AGENTS.md\n@@ -3,7 +3,7 @@\n " + START + "\n ## Working preferences\n \n"
            "-" + h1_line(5) + "\n+" + h1_line(8) + "\n \n"
            " Before publishing a static site, run the Settings copy check on its built HTML. "
            "Current user instructions take precedence over this section.\n " + END + "\n")
    claude_diff = ("--- a/CLAUDE.md\n+++ b/CLAUDE.md\n@@ -1 +1,5 @@\n-# C\n\\ No newline at end of file\n"
                   "+# C\n+\n+" + claude_block.replace("\n", "\n+") + "\n")
    rows = [
        ("preview", [], 0, "AGENTS.md: would change\nCLAUDE.md: would change\n2 of 2 files would change\n"),
        ("check", ["--check"], 1,
         "AGENTS.md: out of date\n" + diff + "CLAUDE.md: out of date\n" + claude_diff + "2 of 2 files out of date\n"),
        ("apply", ["--apply"], 0, "AGENTS.md: written\nCLAUDE.md: written\n2 of 2 files written\n"),
    ]
    for name, options, status, expected in rows:
        def body(options=options, status=status, expected=expected):
            with Sandbox(runner) as box:
                folder = runner.native(project(box, {"AGENTS.md": b"# A\n\n" + old.encode() + b"\n",
                                                     "CLAUDE.md": b"# C"}))
                expect_completed(box.run(["sync", "--format", "text", folder] + options), status=status,
                                 stdout=expected.encode(), stderr=b"")
        out.append(Case("sync/text/%s" % name, body, input="AGENTS.md with H1 5, settings H1 8, CLAUDE.md '# C'; "
                                                            "sync --format text %s" % " ".join(options)))

    def missing_and_in_step():
        with Sandbox(runner) as box:
            folder = runner.native(project(box, {}))
            new_file = "--- /dev/null\n+++ b/AGENTS.md\n@@ -0,0 +1,7 @@\n+" + S.replace("\n", "\n+") + "\n"
            expect_completed(box.run(["sync", folder, "--check", "--format", "text"]), status=1, stderr=b"",
                             stdout=("AGENTS.md: out of date\n" + new_file + "1 of 1 file out of date\n").encode())
            expect_equal("files after the check", box.files(), ["data", "data/settings.json", "proj"])
            box.write("proj/AGENTS.md", S + "\n")
            expect_completed(box.run(["sync", folder, "--check", "--format", "text"]), status=0, stderr=b"",
                             stdout=b"0 of 1 file out of date\n")
            expect_completed(box.run(["sync", folder, "--format", "json", "--check"]), status=0, stderr=b"",
                             stdout=pretty_out(report(box, runner, False, False)))
    out.append(Case("sync/text/no AGENTS.md, then in step", missing_and_in_step,
                    input="no AGENTS.md; sync --check --format text; then AGENTS.md in step"))
    return out


# ---------------------------------------------------------------- refusals

def refusal_cases(runner):
    """A refused companion fails preview, --check and --apply with
    "<file>: <message>", status 2, and nothing is written."""
    rows = [
        ("folder", ".claude/CLAUDE.md", "folder", None, runner.os_error(21, 5)),
        ("over 1 MiB", "GEMINI.md", "file", b"a" * MIB + b"\n", "GEMINI.md: exceeds 1 MiB"),
        ("start marker without end marker", "CLAUDE.md", "file", b"# C\n" + START.encode() + b"\n",
         "CLAUDE.md: has malformed Settings markers"),
        ("not UTF-8", "CLAUDE.local.md", "file", b"# Caf\xe9\n", "CLAUDE.local.md: stream did not contain valid UTF-8"),
        ("link to a file", "CLAUDE.md", "link", b"target.md", "CLAUDE.md: Too many levels of symbolic links (os error 40)"),
        ("dangling link", "GEMINI.md", "link", b"missing.md",
         "GEMINI.md: Too many levels of symbolic links (os error 40)"),
    ]
    out = []
    for name, file, shape, data, message in rows:
        def body(file=file, shape=shape, data=data, message=message):
            with Sandbox(runner) as box:
                folder_path = project(box, {"CLAUDE.md" if file != "CLAUDE.md" else "GEMINI.md": b"# Other\n",
                                            "target.md": b"secret\n"})
                path = os.path.join(folder_path, file)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                if shape == "folder":
                    os.makedirs(path)
                elif shape == "link":
                    os.symlink(data.decode(), path)
                else:
                    box.write("proj/" + file, data)
                folder = runner.native(folder_path)
                untouched = snapshot(box)
                for options in ([], ["--check"], ["--apply"], ["--apply", "--format", "text"]):
                    result = box.run(["sync", folder] + options)
                    if message.startswith(" (os error"):
                        expect_equal("status", result.status, 2)
                        expect_equal("stdout", result.stdout, b"")
                        prefix = ("Settings sync: %s: " % file).encode()
                        expect_equal("stderr starts with", result.stderr[:len(prefix)], prefix)
                        expect_equal("stderr ends with", result.stderr[-len(message) - 1:], message.encode() + b"\n")
                    else:
                        expect_completed(result, status=2, stdout=b"",
                                         stderr=("Settings sync: " + message + "\n").encode())
                    expect_equal("files after %s" % options, snapshot(box), untouched)
                if not message.startswith(" (os error"):
                    request = sync_call("1", {"projectPath": folder, "apply": True})
                    expect_completed(box.serve([request]), status=0, stderr=b"",
                                     stdout=result_line("1", tool_failure(message)))
                    expect_equal("files after the tool", snapshot(box), untouched)
        skip = "Wine reports a link as created and creates nothing" if shape == "link" and runner.windows else None
        out.append(Case("sync/refused/%s" % name, body, skip=skip,
                        input="%s is a %s; sync, --check, --apply, tool apply" % (file, name)))

    def claude_folder_is_a_link():
        with Sandbox(runner) as box:
            box.write("outside/CLAUDE.md", b"# Someone else's\n")
            folder_path = project(box, {"AGENTS.md": S.encode() + b"\n"})
            os.symlink(box.path("outside"), os.path.join(folder_path, ".claude"))
            untouched = snapshot(box)
            expect_completed(box.run(["sync", folder_path, "--apply"]), status=2, stdout=b"",
                             stderr=b"Settings sync: .claude/CLAUDE.md: .claude is a link\n")
            expect_equal("files afterwards", snapshot(box), untouched)
    out.append(Case("sync/refused/.claude is a link to a folder elsewhere", claude_folder_is_a_link,
                    skip="Wine reports a link as created and creates nothing" if runner.windows else None,
                    input="proj/.claude links to <box>/outside holding CLAUDE.md; sync --apply"))

    def claude_folder_is_a_file():
        with Sandbox(runner) as box:
            folder = runner.native(project(box, {".claude": b"not a folder\n", "AGENTS.md": S.encode() + b"\n"}))
            expect_completed(box.run(["sync", folder, "--check"]), status=0, stderr=b"",
                             stdout=pretty_out(report(box, runner, False, False)))
    out.append(Case("sync/refused/.claude is a file, not an error", claude_folder_is_a_file,
                    input="proj/.claude is a file; sync --check"))
    return out


# ---------------------------------------------------------------- usage and failures

def usage_cases(runner):
    rows = [
        ("no folder", [], 2, b"", USAGE),
        ("only options", ["--check"], 2, b"", USAGE),
        ("--apply with --check", ["proj", "--apply", "--check"], 2, b"", USAGE),
        ("--check twice", ["proj", "--check", "--check"], 2, b"", USAGE),
        ("unknown option", ["proj", "--dry-run"], 2, b"", USAGE),
        ("unknown format", ["proj", "--format", "sarif"], 2, b"", USAGE),
        ("format without a value", ["proj", "--format"], 2, b"", USAGE),
        ("two folders", ["proj", "other"], 2, b"", USAGE),
        ("missing folder", ["missing", "--check"], 2, b"", b"Settings sync: Project folder not found\n"),
        ("a file, not a folder", ["proj/AGENTS.md"], 2, b"", b"Settings sync: Choose a project folder\n"),
    ]
    out = []
    for name, arguments, status, stdout, stderr in rows:
        def body(arguments=arguments, status=status, stdout=stdout, stderr=stderr):
            with Sandbox(runner) as box:
                project(box, {"AGENTS.md": b"# A\n"})
                before = snapshot(box)
                native = [runner.native(a) if "/" in a else a for a in arguments]
                expect_completed(box.run(["sync"] + native, cwd=box.root), status=status, stdout=stdout,
                                 stderr=stderr)
                expect_equal("files afterwards", snapshot(box), before)
        out.append(Case("sync/usage/%s" % name, body, input="sync %s (cwd <box>)" % " ".join(arguments)))

    def nothing_to_render():
        with Sandbox(runner) as box:
            box.mkdir("proj")
            for options in ([], ["--check"], ["--apply"]):
                expect_completed(box.run(["sync", runner.native(box.path("proj"))] + options), status=2,
                                 stdout=b"", stderr=b"Settings sync: No settings to put in AGENTS.md\n")
    out.append(Case("sync/usage/no settings", nothing_to_render, input="no settings file; sync, --check, --apply"))

    def broken_settings():
        with Sandbox(runner) as box:
            box.write_settings("{")
            box.mkdir("proj")
            result = box.run(["sync", "--bogus"])
            expect_equal("status", result.status, 2)
            expect_equal("stdout", result.stdout, b"")
            expect_equal("stderr starts with", result.stderr[:len(b"Settings: ")], b"Settings: ")
    out.append(Case("sync/usage/settings load comes first", broken_settings,
                    input="settings.json holds '{'; sync --bogus"))

    if not runner.windows:
        def not_unicode():
            with Sandbox(runner) as box:
                box.write_settings(SETTINGS)
                expect_completed(box.run(["sync", b"proj\xff"]), status=2, stdout=b"",
                                 stderr=b"Argument is not valid Unicode text\n")
        out.append(Case("sync/usage/folder not Unicode", not_unicode, input="sync 'proj\\xff'"))
    return out


def cases(runner):
    out = []
    out.extend(companion_cases(runner))
    out.extend(every_file_case(runner))
    out.extend(text_cases(runner))
    out.extend(refusal_cases(runner))
    out.extend(usage_cases(runner))
    return out
