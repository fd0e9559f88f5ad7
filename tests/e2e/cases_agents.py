"""sync_agents_md through tools/call: the rendered section, preview and apply,
the splice around the user's text, the marker and size failures, and the
file's bytes after every call."""

import os
import re

from harness import (Case, Raw, Sandbox, arg, compact, expect_completed, expect_equal, expect_true,
                     json_text, result_line, show, tool_call, tool_failure, tool_success)

MIB = 1048576
START = "<!-- Velmora Settings: start -->"
END = "<!-- Velmora Settings: end -->"
NOTE = "Only the marked Settings section is managed. Preview is the default; apply=true writes the file."
CLOSING = ("Before publishing a static site, run the Settings copy check on its built HTML. "
           "Current user instructions take precedence over this section.")
H1 = "website.maxH1Words"
PARA = "website.maxParagraphWords"
TERMS = "writing.blockedTerms"
GUIDANCE = "writing.guidance"
MALFORMED = "AGENTS.md has malformed Settings markers"
REVERSED = "AGENTS.md markers are reversed"
TOO_BIG = "AGENTS.md exceeds 1 MiB"
NOT_UTF8 = "stream did not contain valid UTF-8"
NOTHING = "No settings to put in AGENTS.md"
REQUIRED = "projectPath is required"


def h1_line(n):
    return "- In static website HTML, keep each H1 at or below %s words." % n


def para_line(n):
    return "- In static website HTML, keep each paragraph at or below %s words." % n


def guidance_line(text):
    return "- Writing guidance: " + text


def terms_line(joined):
    return "- Avoid these terms in public copy: " + joined + "."


def section(*bullets):
    return START + "\n## Working preferences\n\n" + "\n".join(bullets) + "\n\n" + CLOSING + "\n" + END


GLOBAL_8 = {H1: 8}
S = section(h1_line(8)).encode("utf-8")
OLD = section(h1_line(5)).encode("utf-8")
B_START = START.encode()
B_END = END.encode()


def settings_text(global_=None, projects=None):
    return compact({"global": global_ or {}, "projects": projects or {}, "version": 1})


def sync_call(id_text, arguments):
    """`arguments`: a Python value, a JSON text (str), or None for no member."""
    if arguments is None:
        return tool_call(id_text, "sync_agents_md")
    return tool_call(id_text, "sync_agents_md", arguments if isinstance(arguments, str) else arg(arguments))


def sync_result(path, applied, would_change, managed):
    return compact({"applied": applied, "managedSection": managed, "note": NOTE, "path": path,
                    "wouldChange": would_change})


class Project:
    """The folder <box>/proj and what a sync reports for it."""

    def __init__(self, runner, box, folder="proj"):
        self.runner = runner
        self.box = box
        self.rel = folder + "/AGENTS.md"
        self.folder = box.mkdir(folder)
        self.native = runner.native(self.folder)
        self.path_text = runner.join(runner.key(self.folder), "AGENTS.md")

    def ok(self, id_text, applied, would_change, managed):
        return result_line(id_text, tool_success(sync_result(self.path_text, applied, would_change, managed)))

    def read(self):
        return self.box.read(self.rel)

    def write(self, data):
        return self.box.write(self.rel, data)


def failed(id_text, message):
    return result_line(id_text, tool_failure(message))


def serve_and_expect(box, lines, expected):
    expect_completed(box.serve(lines), status=0, stdout=expected, stderr=b"")


# ---------------------------------------------------------------- the splice

# name, AGENTS.md before (None: no file), AGENTS.md after an apply; settings
# are a global H1 limit of 8, whose section is S.
SPLICES = [
    ("no file", None, S + b"\n"),
    ("empty file", b"", S + b"\n"),
    ("a heading line", b"# Title\n", b"# Title\n\n" + S + b"\n"),
    ("no final line feed", b"# Title", b"# Title\n\n" + S + b"\n"),
    ("blank lines and spaces at the end", b"# Title\n\n  \n\t\n   ", b"# Title\n\n" + S + b"\n"),
    ("only blank lines", b"\n \n\n", b"\n\n" + S + b"\n"),
    ("Unicode white space at the end",
     "# Title\u00a0\u3000\u2028\u0085\u2029\u202f\u205f\u1680\u2000\u200a\x0b\x0c\r\n".encode(),
     b"# Title\n\n" + S + b"\n"),
    ("a zero-width space at the end stays", "# Title\u200b\n".encode(), "# Title\u200b\n\n".encode() + S + b"\n"),
    ("leading white space stays", b"\n\n  # Title\n", b"\n\n  # Title\n\n" + S + b"\n"),
    ("CR LF file without markers", b"a\r\nb\r\n\r\n", b"a\r\nb\n\n" + S + b"\n"),
    ("CR LF file with markers", b"a\r\n" + B_START + b"\r\nold\r\n" + B_END + b"\r\nb\r\n",
     b"a\r\n" + S + b"\r\nb\r\n"),
    ("markers mid-line", b"before " + B_START + b"old" + B_END + b" after\nmore\n",
     b"before " + S + b" after\nmore\n"),
    ("markers are the whole file", B_START + B_END, S),
    ("markers inside a code block", b"```\n" + B_START + b"\n" + B_END + b"\n```\n", b"```\n" + S + b"\n```\n"),
    ("markers inside a quotation", b"> " + B_START + b"\n> " + B_END + b"\n", b"> " + S + b"\n"),
    ("stale section between the user's text", b"# T\n\n" + OLD + b"\n\n## Mine\n", b"# T\n\n" + S + b"\n\n## Mine\n"),
    ("current section", b"# T\n\n" + S + b"\n", b"# T\n\n" + S + b"\n"),
    ("current section without a line feed after it", b"# T\n\n" + S, b"# T\n\n" + S),
    ("markers in other letter case are text",
     b"<!-- velmora settings: start -->\nx\n<!-- VELMORA SETTINGS: END -->\n",
     b"<!-- velmora settings: start -->\nx\n<!-- VELMORA SETTINGS: END -->\n\n" + S + b"\n"),
    ("markers with other spacing are text", b"<!--Velmora Settings: start-->\n<!-- Velmora  Settings: end -->",
     b"<!--Velmora Settings: start-->\n<!-- Velmora  Settings: end -->\n\n" + S + b"\n"),
    ("non-ASCII text around the markers",
     "\u00dcber \U0001F600 ".encode() + B_START + B_END + " \u00e9t\u00e9".encode(),
     "\u00dcber \U0001F600 ".encode() + S + " \u00e9t\u00e9".encode()),
]


def splice_cases(runner):
    out = []
    for name, before, after in SPLICES:
        def body(before=before, after=after):
            with Sandbox(runner) as box:
                box.write_settings(settings_text(GLOBAL_8))
                project = Project(runner, box)
                if before is not None:
                    project.write(before)
                    os.utime(project.box.path(project.rel), ns=(1_000_000_000, 1_000_000_000))
                changes = after != before
                files = box.files()
                managed = S.decode("utf-8")
                serve_and_expect(box, [sync_call("1", {"projectPath": project.native})],
                                 project.ok("1", False, changes, managed))
                expect_equal("AGENTS.md after the preview", project.read(), before)
                expect_equal("files after the preview", box.files(), files)
                serve_and_expect(box, [sync_call("2", {"projectPath": project.native, "apply": True})],
                                 project.ok("2", changes, changes, managed))
                expect_equal("AGENTS.md after the apply", project.read(), after)
                expect_equal("files after the apply", box.files(), sorted(set(files) | {"proj/AGENTS.md"}))
                if not changes:
                    expect_equal("modification time of an unchanged file",
                                 os.stat(box.path(project.rel)).st_mtime_ns, 1_000_000_000)
                expect_equal("settings file", box.read_settings(), settings_text(GLOBAL_8).encode())
        out.append(Case("agents/splice/%s" % name, body,
                        input="global H1 8; AGENTS.md %s; preview, then apply" % show(before, 300)))
    return out


def repeat_cases(runner):
    def second_apply():
        with Sandbox(runner) as box:
            box.write_settings(settings_text(GLOBAL_8))
            project = Project(runner, box)
            project.write(b"# Notes\r\n")
            apply = {"projectPath": project.native, "apply": True}
            managed = S.decode("utf-8")
            with box.session() as server:
                server.send(sync_call("1", apply))
                expect_equal("first apply", server.receive(), project.ok("1", True, True, managed))
                written = b"# Notes\n\n" + S + b"\n"
                expect_equal("AGENTS.md after the first apply", project.read(), written)
                os.utime(box.path(project.rel), ns=(1_000_000_000, 1_000_000_000))
                inode = os.stat(box.path(project.rel)).st_ino
                server.send(sync_call("2", apply))
                expect_equal("second apply", server.receive(), project.ok("2", False, False, managed))
                server.send(sync_call("3", {"projectPath": project.native}))
                expect_equal("preview afterwards", server.receive(), project.ok("3", False, False, managed))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            after = os.stat(box.path(project.rel))
            expect_equal("AGENTS.md after the second apply", project.read(), written)
            expect_equal("modification time after the second apply", after.st_mtime_ns, 1_000_000_000)
            expect_equal("file identity after the second apply", after.st_ino, inode)
            expect_equal("files afterwards", box.files(), ["data", "data/settings.json", "proj", "proj/AGENTS.md"])
    out = [Case("agents/repeat/second apply writes nothing", second_apply,
                input="global H1 8; AGENTS.md '# Notes\\r\\n'; apply, apply, preview in one run")]

    def settings_change():
        with Sandbox(runner) as box:
            project = Project(runner, box)
            project.write(b"# Notes\n")
            first = section(h1_line(8))
            second = section(h1_line(8), para_line(120))
            apply = {"projectPath": project.native, "apply": True}
            set_para = tool_call("2", "set_setting", arg({"key": PARA, "value": 120, "scope": "project",
                                                          "projectPath": project.native}))
            box.write_settings(settings_text(GLOBAL_8))
            serve_and_expect(box, [sync_call("1", apply), set_para, sync_call("3", apply)],
                             project.ok("1", True, True, first)
                             + result_line("2", tool_success('{"key":"%s","localOnly":true,"saved":true,'
                                                             '"scope":"project","value":120}' % PARA))
                             + project.ok("3", True, True, second))
            expect_equal("AGENTS.md afterwards", project.read(), b"# Notes\n\n" + second.encode() + b"\n")
    out.append(Case("agents/repeat/a changed setting replaces the section", settings_change,
                    input="global H1 8; apply; set project paragraph limit 120; apply"))
    return out


# ---------------------------------------------------------------- apply is only the boolean true

def apply_value_cases(runner):
    rows = [("true as text", '"true"'), ("the number 1", "1"), ("false", "false"), ("null", "null"),
            ("an array holding true", "[true]"), ("an object", '{"apply":true}'), ("TRUE as text", '"TRUE"')]
    out = []
    for name, value in rows:
        def body(value=value):
            with Sandbox(runner) as box:
                box.write_settings(settings_text(GLOBAL_8))
                project = Project(runner, box)
                arguments = '{"apply":%s,"projectPath":%s}' % (value, json_text(project.native))
                serve_and_expect(box, [sync_call("1", arguments)], project.ok("1", False, True, S.decode()))
                expect_equal("files afterwards", box.files(), ["data", "data/settings.json", "proj"])
        out.append(Case("agents/apply value/%s" % name, body, input="global H1 8; no AGENTS.md; apply %s" % value))
    return out


# ---------------------------------------------------------------- failures leave the file as it was

def padded(size, head=b"# T\n"):
    return head + b"x" * (size - len(head))


# name, global values, AGENTS.md before (None: no file; bytes; or "folder"),
# message
FAILURES = [
    ("start marker alone", GLOBAL_8, b"a\n" + B_START + b"\nb\n", MALFORMED),
    ("end marker alone", GLOBAL_8, b"a\n" + B_END + b"\n", MALFORMED),
    ("two sections", GLOBAL_8, S + b"\n" + S + b"\n", MALFORMED),
    ("two start markers, one end", GLOBAL_8, B_START + b"\n" + B_START + b"\n" + B_END, MALFORMED),
    ("one start marker, two ends", GLOBAL_8, B_START + b"\n" + B_END + b"\n" + B_END, MALFORMED),
    ("two starts before two ends", GLOBAL_8, B_START + B_START + B_END + B_END, MALFORMED),
    ("end before start", GLOBAL_8, b"a\n" + B_END + b"\nmiddle\n" + B_START + b"\nb\n", REVERSED),
    ("end and start touching", GLOBAL_8, B_END + B_START, REVERSED),
    ("invalid byte", GLOBAL_8, b"# Caf\xe9\n", NOT_UTF8),
    ("encoded surrogate", GLOBAL_8, b"# \xed\xa0\x80\n", NOT_UTF8),
    ("cut short at the end", GLOBAL_8, b"# T\n\xe2\x82", NOT_UTF8),
    ("invalid byte inside the old section", GLOBAL_8, B_START + b"\xff" + B_END, NOT_UTF8),
    ("1 MiB and one byte", GLOBAL_8, padded(MIB + 1), TOO_BIG),
    ("1 MiB and one byte with a section", GLOBAL_8, padded(MIB + 1, OLD), TOO_BIG),
    ("1 MiB and one byte that are not UTF-8", GLOBAL_8, b"\xff" * (MIB + 1), TOO_BIG),
    ("1 MiB and one byte, nothing to render", {}, padded(MIB + 1), TOO_BIG),
    ("nothing stored", {}, b"# T\n", NOTHING),
    ("nothing stored, no file", {}, None, NOTHING),
    ("nothing stored, malformed markers", {}, B_START + b"\n", NOTHING),
    ("nothing stored, reversed markers", {}, B_END + B_START, NOTHING),
    ("only an empty term list", {TERMS: []}, b"# T\n", NOTHING),
    ("only unusable values", {H1: Raw("8.5"), PARA: -3, GUIDANCE: 5, "custom": "x"}, b"# T\n", NOTHING),
    ("not UTF-8 reported before nothing to render", {}, b"\xff", NOT_UTF8),
    ("guidance holding the end marker", {GUIDANCE: "Keep " + END + " short."}, b"# T\n", MALFORMED),
    ("guidance holding the start marker", {GUIDANCE: START}, None, MALFORMED),
    ("guidance holding both markers", {GUIDANCE: START + " " + END}, b"# T\n", MALFORMED),
    ("a blocked term holding a marker", {TERMS: ["ok", END]}, B_START + B_END, MALFORMED),
]


def failure_cases(runner):
    out = []
    for name, values, before, message in FAILURES:
        def body(values=values, before=before, message=message):
            with Sandbox(runner) as box:
                box.write_settings(settings_text(values))
                project = Project(runner, box)
                if before is not None:
                    project.write(before)
                files = box.files()
                serve_and_expect(box, [sync_call("1", {"projectPath": project.native}),
                                       sync_call("2", {"projectPath": project.native, "apply": True})],
                                 failed("1", message) + failed("2", message))
                expect_equal("AGENTS.md afterwards", project.read(), before)
                expect_equal("files afterwards", box.files(), files)
        out.append(Case("agents/fails/%s" % name, body,
                        input="global %s; AGENTS.md %s; preview, then apply" % (show(values, 200), show(before, 200))))
    return out


def size_cases(runner):
    """Exactly 1 MiB is read and spliced; the new text is not measured."""
    plain = padded(MIB, b"# T")
    with_section = b"# T\n" + OLD + b"x" * (MIB - 4 - len(OLD))
    rows = [
        ("exactly 1 MiB without markers", plain, plain + b"\n\n" + S + b"\n"),
        ("exactly 1 MiB ending in blanks", padded(MIB - 3, b"# T") + b" \n\t", padded(MIB - 3, b"# T") + b"\n\n" + S
         + b"\n"),
        ("exactly 1 MiB with a section", with_section, b"# T\n" + S + b"x" * (MIB - 4 - len(OLD))),
    ]
    out = []
    for name, before, after in rows:
        def body(before=before, after=after):
            with Sandbox(runner) as box:
                box.write_settings(settings_text(GLOBAL_8))
                project = Project(runner, box)
                project.write(before)
                managed = S.decode()
                serve_and_expect(box, [sync_call("1", {"projectPath": project.native}),
                                       sync_call("2", {"projectPath": project.native, "apply": True})],
                                 project.ok("1", False, True, managed) + project.ok("2", True, True, managed))
                expect_equal("AGENTS.md afterwards", project.read(), after)
        out.append(Case("agents/size/%s" % name, body,
                        input="global H1 8; AGENTS.md of %d bytes; preview, then apply" % len(before)))
    return out


# ---------------------------------------------------------------- what AGENTS.md is

def file_kind_cases(runner):
    out = []

    def folder():
        with Sandbox(runner) as box:
            box.write_settings(settings_text(GLOBAL_8))
            project = Project(runner, box)
            box.mkdir("proj", "AGENTS.md")
            box.write("proj/AGENTS.md/inner.txt", "keep")
            result = box.serve([sync_call("1", {"projectPath": project.native}),
                                sync_call("2", {"projectPath": project.native, "apply": True})])
            if runner.windows:
                # Wine's wording of access denied differs from Windows'; the code is fixed.
                one = re.escape(b'{"id":') + b"%d" + re.escape(b',"jsonrpc":"2.0","result":{"content":[{"text":"') \
                    + b'[^"\\\\]+' + re.escape(b' (os error 5)","type":"text"}],"isError":true}}\n')
                expected = re.compile((one % 1) + (one % 2))
            else:
                expected = failed("1", "Is a directory (os error 21)") + failed("2", "Is a directory (os error 21)")
            expect_completed(result, status=0, stdout=expected, stderr=b"")
            expect_equal("files afterwards", box.files(),
                         ["data", "data/settings.json", "proj", "proj/AGENTS.md", "proj/AGENTS.md/inner.txt"])
    out.append(Case("agents/kind/a folder named AGENTS.md", folder,
                    input="global H1 8; <box>/proj/AGENTS.md is a folder; preview, then apply"))

    no_links = "Wine cannot show a Linux link as a link" if runner.windows else None

    def link_to_file():
        with Sandbox(runner) as box:
            box.write_settings(settings_text(GLOBAL_8))
            project = Project(runner, box)
            box.write("outside/notes.txt", b"secret\n")
            os.symlink(box.path("outside", "notes.txt"), box.path(project.rel))
            message = "Too many levels of symbolic links (os error 40)"
            serve_and_expect(box, [sync_call("1", {"projectPath": project.native}),
                                   sync_call("2", {"projectPath": project.native, "apply": True})],
                             failed("1", message) + failed("2", message))
            expect_true("AGENTS.md is still a link", os.path.islink(box.path(project.rel)))
            expect_equal("link target afterwards", box.read("outside/notes.txt"), b"secret\n")
    out.append(Case("agents/kind/AGENTS.md a link to a file", link_to_file,
                    input="global H1 8; <box>/proj/AGENTS.md -> <box>/outside/notes.txt; preview, then apply",
                    skip=no_links))

    def dangling_link():
        # A link is refused like any link at that name, even when nothing is
        # behind it: it is neither replaced by a file nor written through.
        with Sandbox(runner) as box:
            box.write_settings(settings_text(GLOBAL_8))
            project = Project(runner, box)
            os.symlink(box.path("nowhere"), box.path(project.rel))
            message = "Too many levels of symbolic links (os error 40)"
            serve_and_expect(box, [sync_call("1", {"projectPath": project.native}),
                                   sync_call("2", {"projectPath": project.native, "apply": True})],
                             failed("1", message) + failed("2", message))
            expect_true("AGENTS.md is still a link", os.path.islink(box.path(project.rel)))
            expect_equal("link text afterwards", os.readlink(box.path(project.rel)), box.path("nowhere"))
            expect_equal("files afterwards", box.files(), ["data", "data/settings.json", "proj", "proj/AGENTS.md"])
    out.append(Case("agents/kind/AGENTS.md a dangling link", dangling_link,
                    input="global H1 8; <box>/proj/AGENTS.md -> <box>/nowhere; preview, then apply",
                    skip=no_links))
    return out


# ---------------------------------------------------------------- project folder and arguments

def argument_cases(runner):
    # name, arguments (a JSON text, or a function of the box giving a Python
    # value), message; AGENTS.md must be left alone whatever the call
    rows = [
        ("no arguments member", None, REQUIRED),
        ("arguments null", "null", REQUIRED),
        ("empty object", "{}", REQUIRED),
        ("arguments a text", '"proj"', REQUIRED),
        ("arguments an array", '["proj"]', REQUIRED),
        ("only apply", '{"apply":true}', REQUIRED),
        ("projectPath a number", '{"projectPath":5,"apply":true}', REQUIRED),
        ("projectPath null", '{"projectPath":null}', REQUIRED),
        ("projectPath an array", '{"projectPath":["proj"]}', REQUIRED),
        ("missing folder", lambda b: {"projectPath": runner.native(b.path("nope")), "apply": True},
         "Project folder not found"),
        ("empty text", lambda b: {"projectPath": "", "apply": True}, "Project folder not found"),
        ("NUL inside", lambda b: {"projectPath": runner.native(b.path("proj")) + "\u0000", "apply": True},
         "Project folder not found"),
        ("a file", lambda b: {"projectPath": runner.native(b.path("proj", "AGENTS.md")), "apply": True},
         "Choose a project folder"),
    ]
    out = []
    for name, arguments, message in rows:
        def body(arguments=arguments, message=message):
            with Sandbox(runner) as box:
                box.write_settings(settings_text(GLOBAL_8))
                box.write("proj/AGENTS.md", b"# T\n")
                files = box.files()
                call = sync_call("1", arguments(box) if callable(arguments) else arguments)
                serve_and_expect(box, [call], failed("1", message))
                expect_equal("AGENTS.md afterwards", box.read("proj/AGENTS.md"), b"# T\n")
                expect_equal("files afterwards", box.files(), files)
        out.append(Case("agents/arguments/%s" % name, body,
                        input="global H1 8; <box>/proj/AGENTS.md '# T\\n'; arguments: %s" % name))
    return out


def spelling_rows(runner):
    """name, projectPath text for <box>/work/proj (cwd <box>)."""
    if runner.windows:
        return [
            ("relative", lambda b: "work\\proj"),
            ("trailing backslash", lambda b: runner.native(b.path("work", "proj")) + "\\"),
            ("forward slashes", lambda b: runner.native(b.path("work", "proj")).replace("\\", "/")),
            ("dot-dot", lambda b: ".\\work\\other\\..\\proj"),
            ("other letter case", lambda b: runner.native(b.path("WORK", "Proj"))),
        ]
    return [
        ("relative", lambda b: "work/proj"),
        ("trailing slash", lambda b: b.path("work", "proj") + "/"),
        ("dot-dot", lambda b: "./work/other/../proj"),
        ("through a link", lambda b: b.path("link")),
    ]


def path_cases(runner):
    """However the folder is spelled, `path` is its key joined with AGENTS.md,
    the project's values apply, and the file lands in the folder itself."""
    out = []
    for name, spell in spelling_rows(runner):
        def body(spell=spell):
            with Sandbox(runner) as box:
                box.mkdir("work", "proj")
                box.mkdir("work", "other")
                if not runner.windows:
                    os.symlink(box.path("work", "proj"), box.path("link"))
                key = runner.key(box.path("work", "proj"))
                box.write_settings(settings_text(GLOBAL_8, {key: {PARA: 120, GUIDANCE: "Short."}}))
                managed = section(guidance_line("Short."), h1_line(8), para_line(120))
                path_text = runner.join(key, "AGENTS.md")
                serve_and_expect(box, [sync_call("1", {"projectPath": spell(box), "apply": True})],
                                 result_line("1", tool_success(sync_result(path_text, True, True, managed))))
                expect_equal("AGENTS.md afterwards", box.read("work/proj/AGENTS.md"), managed.encode() + b"\n")
                expected_files = ["data", "data/settings.json", "work", "work/other", "work/proj",
                                  "work/proj/AGENTS.md"]
                if not runner.windows:
                    expected_files.insert(2, "link")
                expect_equal("files afterwards", box.files(), expected_files)
        out.append(Case("agents/path/%s" % name, body,
                        input="global H1 8; project <box>/work/proj paragraph 120, guidance; projectPath %s; apply"
                              % name))

    return out


# ---------------------------------------------------------------- the rendered section

# name, global values, project values, bullet lines
RENDERING = [
    ("only a paragraph limit", {PARA: 120}, None, [para_line(120)]),
    ("all four in fixed order", {PARA: 300, H1: 12, TERMS: ["synergy", "world-class"], GUIDANCE: "Be plain."}, None,
     [guidance_line("Be plain."), terms_line("synergy, world-class"), h1_line(12), para_line(300)]),
    ("project values over global ones", {H1: 12, TERMS: ["a"], GUIDANCE: "Global."},
     {TERMS: ["b", "c"], PARA: 40}, [guidance_line("Global."), terms_line("b, c"), h1_line(12), para_line(40)]),
    ("guidance trimmed, line feeds to spaces", {GUIDANCE: " \u3000First.\nSecond.\n\nThird.\u00a0\n"}, None,
     [guidance_line("First. Second.  Third.")]),
    ("guidance keeps carriage returns", {GUIDANCE: "One.\r\nTwo.\rThree."}, None,
     [guidance_line("One.\r Two.\rThree.")]),
    ("guidance of blanks only", {GUIDANCE: " \t\n "}, None, [guidance_line("")]),
    ("guidance with quotes, backslash and tab", {GUIDANCE: 'Say "no" \\ then\ttab'}, None,
     [guidance_line('Say "no" \\ then\ttab')]),
    ("terms kept as stored", {TERMS: ["  Foo ", "B\u00c4R", "a, b"]}, None, [terms_line("  Foo , B\u00c4R, a, b")]),
    ("terms that are not text are skipped", {TERMS: [5, "x", None, ["y"], "z"]}, None, [terms_line("x, z")]),
    ("terms without any text", {TERMS: [5, True]}, None, [terms_line("")]),
    ("an empty term list gives no line", {TERMS: [], H1: 3}, None, [h1_line(3)]),
    ("limits 0 and the largest integer", {H1: 0, PARA: Raw("18446744073709551615")}, None,
     [h1_line(0), para_line("18446744073709551615")]),
    ("limits that are not integers", {H1: Raw("8.5"), PARA: -3, TERMS: ["t"]}, None, [terms_line("t")]),
    ("limits 8.0 and 8 as text", {H1: Raw("8.0"), PARA: "8", GUIDANCE: "g"}, None, [guidance_line("g")]),
    ("guidance that is not text", {GUIDANCE: ["x"], H1: 2}, None, [h1_line(2)]),
]


def rendering_cases(runner):
    out = []
    for name, global_, project_values, bullets in RENDERING:
        def body(global_=global_, project_values=project_values, bullets=bullets):
            with Sandbox(runner) as box:
                project = Project(runner, box)
                projects = {} if project_values is None else {runner.key(project.folder): project_values}
                box.write_settings(settings_text(global_, projects))
                managed = section(*bullets)
                serve_and_expect(box, [sync_call("1", {"projectPath": project.native, "apply": True})],
                                 project.ok("1", True, True, managed))
                expect_equal("AGENTS.md afterwards", project.read(), managed.encode("utf-8") + b"\n")
        out.append(Case("agents/section/%s" % name, body,
                        input="global %s; project %s; apply" % (show(global_, 200), project_values)))
    return out


def cases(runner):
    out = []
    out.extend(splice_cases(runner))
    out.extend(repeat_cases(runner))
    out.extend(apply_value_cases(runner))
    out.extend(failure_cases(runner))
    out.extend(size_cases(runner))
    out.extend(file_kind_cases(runner))
    out.extend(argument_cases(runner))
    out.extend(path_cases(runner))
    out.extend(rendering_cases(runner))
    return out
