"""Windows build parity: what only the Windows build has or does its own way.
Drive letters, drive-relative and extended-length spellings of a project
folder; the operating-system code of a folder in the settings file's place;
joining the settings path on drives and with either separator; the command
line split by the system's rules, and an argument that is not valid UTF-16;
standard streams as pipes of bytes; and links, junctions, read-only files and
console input as Windows shows them; and what real machines hand the
program: paths over 260 characters (with the manifest that allows them),
files a scanner holds for a moment, and non-blocking or message-mode pipes.

For the POSIX build every case is reported as skipped. The plain rows of the
settings location (a trailing backslash or slash, an empty value, the bare
drive "Z:") are in the location table of cases_settings.

Some things cannot be shown under Wine: it cannot make junctions
or links that list as such, it replaces read-only files, and it has no
console here to type into. Those cases are written for a real Windows
machine and reported as skipped under Wine. Windows-side helpers (cmd's
mklink, attrib) run through the same prefix as the program itself, so they
run natively where the program does.

The command-line launcher (tests/launcher, built for the Windows build only,
named by VS_E2E_LAUNCHER) hands the program a command line built unit by
unit, and can type into a new console, hold a file open without sharing
while the program starts, hand it pipes of another kind, and read the
manifest embedded in it.
"""

import os
import re
import subprocess
import tempfile
from xml.etree import ElementTree

from cases_agents import Project, h1_line, section, sync_call
from harness import (DEFAULT_TIMEOUT, PARSE_ERROR_LINE, Case, CaseFailure, Completed, Sandbox, arg, compact,
                     expect_completed, expect_equal, expect_match, expect_true, json_text, pretty, request,
                     result_line, show, tool_call, tool_success)

WINDOWS_ONLY = "Windows only"
WINE_NO_LINKS = ("Wine: links and junctions do not list as name-surrogate reparse points (a Linux link has tag 0, "
                 "CreateSymbolicLinkW makes nothing)")
WINE_READ_ONLY = "Wine: MoveFileExW replaces a read-only file"
WINE_NO_CONSOLE = "Wine: no console to type into without a display (console input handles are not consoles)"
WINE_LONG_FINAL_PATH = ("Wine: GetFinalPathNameByHandleW fails with ERROR_MORE_DATA for a final path over 260 "
                        "characters, whatever the buffer")
NO_LAUNCHER = "VS_E2E_LAUNCHER does not name the built command_line_launcher.exe"

METHOD = "Static UTF-8 HTML only; whitespace word count; ignores script, style, template and comments."
H1 = "website.maxH1Words"
TERMS = "writing.blockedTerms"
GUIDANCE = "writing.guidance"
NOT_UNICODE = b"Argument is not valid Unicode text\n"
PING = request("1", "ping")
PONG = result_line("1", "{}")


# ---------------------------------------------------------------- environment

def under_wine(runner):
    """True for the .exe run through Wine: the harness then gives every run
    a WINEPREFIX."""
    return runner.windows and "WINEPREFIX" in runner.environment({})


def launcher_path():
    path = os.environ.get("VS_E2E_LAUNCHER", "")
    return path if path and os.path.isfile(path) else None


def host_prefix(runner):
    """What starts a Windows program here: ["wine"] under Wine, nothing
    where the harness runs programs natively."""
    return runner.command([])[:-1]


def ensure_wine(runner):
    server = getattr(runner, "wine", None)
    if server is not None:
        server.ensure()


def windows_tool(runner, args, cwd):
    """Runs a Windows command (cmd /c mklink, attrib) the way the program is
    run; fails the case when it does not succeed."""
    ensure_wine(runner)
    done = subprocess.run(host_prefix(runner) + list(args), env=runner.environment({}), cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=DEFAULT_TIMEOUT)
    if done.returncode != 0:
        raise CaseFailure("%s failed with status %d: %s %s"
                          % (" ".join(args), done.returncode, show(done.stdout), show(done.stderr)))


def hex_units(text):
    """A text (lone surrogates allowed) as the launcher reads it: four
    hexadecimal digits per UTF-16 unit."""
    data = text.encode("utf-16-le", "surrogatepass")
    return "".join("%04x" % int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2))


def launch(runner, box, operands, stdin_bytes=b"", typed=None, options=()):
    """Runs the program through the launcher with the command line
    "<program>" followed by each operand in quotes (operands hold no quotes
    and no final backslash, so no escaping is needed). With `typed`, that
    text is typed into a new console that serves as standard input.
    `options` go before the program (["--hold", file, ms], ["--pipe", kind])."""
    program = runner.native(runner.exe)
    command_line = '"%s"' % program + "".join(' "%s"' % operand for operand in operands)
    args = [launcher_path()] + list(options)
    if typed is not None:
        args.append("--console-input")
    args += [program, hex_units(command_line)]
    if typed is not None:
        args.append(hex_units(typed))
    ensure_wine(runner)
    try:
        done = subprocess.run(host_prefix(runner) + args, input=stdin_bytes, capture_output=True,
                              env=runner.environment(box.env), cwd=box.root, timeout=DEFAULT_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise CaseFailure("no exit within %ss" % DEFAULT_TIMEOUT)
    if done.returncode == 125:
        raise CaseFailure("the launcher could not run the program: %s" % show(done.stderr))
    return Completed(done.returncode, done.stdout, done.stderr)


# ---------------------------------------------------------------- expected texts

def settings_text(global_=None, projects=None):
    return compact({"global": global_ or {}, "projects": projects or {}, "version": 1})


def settings_bytes(global_=None, projects=None):
    return (pretty({"global": global_ or {}, "projects": projects or {}, "version": 1}) + "\n").encode("utf-8")


def report(violations=(), files=1, scope=None):
    return {"configured": True, "filesChecked": files, "method": METHOD, "passed": not violations,
            "scope": scope, "violations": list(violations)}


def over_h1(file, element, observed, limit):
    return {"element": element, "file": file, "limit": limit, "observed": observed, "rule": H1}


def found_term(file, term):
    return {"file": file, "rule": TERMS, "term": term}


def check_outcome(value):
    """(status, stdout, stderr) of the check command for a configured report."""
    return (0 if value["passed"] else 1), (pretty(value) + "\n").encode("utf-8"), b""


def expect_check(result, value):
    status, stdout, stderr = check_outcome(value)
    expect_completed(result, status=status, stdout=stdout, stderr=stderr)


def get_line(id_text, storage, effective=None, global_=None, project=None):
    return result_line(id_text, tool_success(
        '{"effective":%s,"global":%s,"localOnly":true,"project":%s,"storagePath":%s}'
        % (compact(effective or {}), compact(global_ or {}), compact(project), json_text(storage))))


def set_line(id_text, key, value, scope="global"):
    return result_line(id_text, tool_success(
        '{"key":%s,"localOnly":true,"saved":true,"scope":%s,"value":%s}'
        % (json_text(key), json_text(scope), compact(value))))


def get_call(id_text, project_path=None):
    if project_path is None:
        return tool_call(id_text, "get_settings", "{}")
    return tool_call(id_text, "get_settings", arg({"projectPath": project_path}))


def set_call(id_text, key, value, scope="global", project_path=None):
    arguments = {"key": key, "value": value, "scope": scope}
    if project_path is not None:
        arguments["projectPath"] = project_path
    return tool_call(id_text, "set_setting", arg(arguments))


def serve_and_expect(box, lines, expected, env=None):
    expect_completed(box.serve(lines, env), status=0, stdout=expected, stderr=b"")


# ---------------------------------------------------------------- one folder, one key

def mixed_spelling(native):
    """Z:\\a\\b\\c as z:\\A/b\\C/...: alternate separators, every other
    component upper-cased, the drive letter lower-cased."""
    parts = native[3:].split("\\")
    out = "z:"
    for index, part in enumerate(parts):
        out += ("\\" if index % 2 == 0 else "/") + (part.upper() if index % 2 == 0 else part)
    return out


def spelling_rows(runner):
    """name, projectPath for the folder <box>/work/site (cwd is the box)."""
    def site(box):
        return runner.native(box.path("work", "site"))
    return [
        ("drive-relative", lambda b: "Z:work\\site"),
        ("drive-relative with dot-dot and a trailing slash", lambda b: "Z:work\\other\\..\\site/"),
        ("drive-relative in another letter case", lambda b: "z:WORK/Site"),
        ("extended-length", lambda b: "\\\\?\\" + site(b)),
        ("extended-length with a lower-case drive", lambda b: "\\\\?\\z" + site(b)[1:]),
        ("forward slashes only", lambda b: site(b).replace("\\", "/")),
        ("mixed separators and letter case", lambda b: mixed_spelling(site(b))),
    ]


def prepare_work(box):
    box.mkdir("work", "site")
    box.mkdir("work", "other")


def spelling_cases(runner):
    out = []
    rows = spelling_rows(runner)
    for name, spell in rows:
        def body(spell=spell):
            with Sandbox(runner) as box:
                prepare_work(box)
                values = {H1: 7}
                box.write_settings(settings_text({}, {runner.key(box.path("work", "site")): values}))
                serve_and_expect(box, [get_call("1", spell(box))],
                                 get_line("1", box.storage_path, values, {}, values))
        out.append(Case("windows/one key/get_settings/%s" % name, body,
                        input="key of <box>/work/site stored with H1 7; cwd <box>; projectPath spelled: %s" % name))

    def saves_one_key():
        with Sandbox(runner) as box:
            prepare_work(box)
            lines, expected = [], b""
            for index, (_, spell) in enumerate(rows, start=1):
                lines.append(set_call(str(index), H1, index, "project", spell(box)))
                expected += set_line(str(index), H1, index, "project")
            values = {H1: len(rows)}
            lines.append(get_call("99", rows[0][1](box)))
            expected += get_line("99", box.storage_path, values, {}, values)
            serve_and_expect(box, lines, expected)
            expect_equal("saved file", box.read_settings(),
                         settings_bytes({}, {runner.key(box.path("work", "site")): values}))
    out.append(Case("windows/one key/set_setting saves under one key", saves_one_key,
                    input="set H1 once through each spelling: %s; then get_settings"
                          % ", ".join(row[0] for row in rows)))
    return out


# ---------------------------------------------------------------- a folder in the settings file's place

# The system's text, trimmed of its CR LF, then the code of access denied.
FOLDER_REFUSED = re.compile(rb"Settings: [^\r\n]*[^\s] \(os error 5\)\n")


def folder_as_settings_cases(runner):
    # name, environment(box), the settings file's place (relative to the box), arguments, stdin
    rows = [
        ("check with a target", lambda b: b.env, "data/settings.json", lambda b: ["check", "site"], b""),
        ("check without a target", lambda b: b.env, "data/settings.json", lambda b: ["check"], b""),
        ("server, found through LOCALAPPDATA",
         lambda b: {"LOCALAPPDATA": runner.native(b.path("lad"))}, "lad/Velmora/Settings/settings.json",
         lambda b: [], PING + b"\n"),
    ]
    out = []
    for name, environment, place, args, stdin in rows:
        def body(environment=environment, place=place, args=args, stdin=stdin):
            with Sandbox(runner) as box:
                box.write("site/index.html", "<h1>One</h1>")
                box.write(place + "/keep.txt", b"not settings\n")
                before = box.files()
                result = box.run(args(box), stdin, environment(box))
                expect_completed(result, status=2, stdout=b"", stderr=FOLDER_REFUSED)
                expect_equal("files afterwards", box.files(), before)
        out.append(Case("windows/settings file is a folder/%s" % name, body,
                        input="<box>/%s is a folder; arguments %s" % (place, name)))
    return out


# ---------------------------------------------------------------- where the settings file is

def location_rows(runner):
    """name, environment(box), storagePath(box), where a save lands (relative
    to the box) or None when no save is made (a path outside the box)."""
    def native(box, *parts):
        return runner.native(box.path(*parts))
    tail = "\\Velmora\\Settings\\settings.json"
    return [
        ("SETTINGS_DATA_HOME a lower-case bare drive", lambda b: {"SETTINGS_DATA_HOME": "z:"},
         lambda b: "z:settings.json", "settings.json"),
        ("SETTINGS_DATA_HOME a drive-relative folder", lambda b: {"SETTINGS_DATA_HOME": "Z:data"},
         lambda b: "Z:data\\settings.json", "data/settings.json"),
        ("SETTINGS_DATA_HOME the root of a drive", lambda b: {"SETTINGS_DATA_HOME": "Z:\\"},
         lambda b: "Z:\\settings.json", None),
        ("SETTINGS_DATA_HOME extended-length, two folders missing",
         lambda b: {"SETTINGS_DATA_HOME": "\\\\?\\" + native(b, "data", "deeper")},
         lambda b: "\\\\?\\" + native(b, "data", "deeper") + "\\settings.json", "data/deeper/settings.json"),
        ("LOCALAPPDATA with a trailing backslash",
         lambda b: {"LOCALAPPDATA": native(b, "lad") + "\\", "HOME": native(b, "home")},
         lambda b: native(b, "lad") + tail, "lad/Velmora/Settings/settings.json"),
        ("LOCALAPPDATA with a trailing slash", lambda b: {"LOCALAPPDATA": native(b, "lad") + "/"},
         lambda b: native(b, "lad") + "/" + tail[1:], "lad/Velmora/Settings/settings.json"),
        ("LOCALAPPDATA a bare drive", lambda b: {"LOCALAPPDATA": "Z:", "HOME": native(b, "home")},
         lambda b: "Z:" + tail[1:], "Velmora/Settings/settings.json"),
        ("HOME with a trailing backslash", lambda b: {"HOME": native(b, "home") + "\\"},
         lambda b: native(b, "home") + tail, "home/Velmora/Settings/settings.json"),
        ("HOME a bare drive", lambda b: {"HOME": "Z:"},
         lambda b: "Z:" + tail[1:], "Velmora/Settings/settings.json"),
    ]


def location_cases(runner):
    out = []
    for name, environment, storage, lands in location_rows(runner):
        def body(environment=environment, storage=storage, lands=lands):
            with Sandbox(runner) as box:
                env = {"SETTINGS_DATA_HOME": None, "LOCALAPPDATA": None}
                env.update(environment(box))
                lines = [get_call("1")]
                expected = get_line("1", storage(box))
                if lands is not None:
                    lines.append(set_call("2", H1, 12))
                    expected += set_line("2", H1, 12)
                serve_and_expect(box, lines, expected, env)
                # The save leaves the empty lock file beside the settings file.
                want = [] if lands is None else sorted(
                    {os.path.join(*lands.split("/")[:i]) for i in range(1, lands.count("/") + 2)}
                    | {lands + ".lock"})
                expect_equal("files afterwards", box.files(), want)
                if lands is not None:
                    expect_equal("saved file", box.read(lands), settings_bytes({H1: 12}))
        out.append(Case("windows/location/%s" % name, body,
                        input="variables: %s; cwd <box>; get_settings%s"
                              % (name, "" if lands is None else ", then set H1 12")))
    return out


# ---------------------------------------------------------------- the command line

def argument_fixture(runner, box):
    """A page in a folder whose names hold spaces and non-ASCII letters, a
    global H1 limit of 5 and a project folder (spaces, non-ASCII) with a
    limit of 2. Returns (page, project folder) as Linux paths."""
    page = box.write("my site \u00e9/\u00fcn\u00ef c\u00f4de \u65e5\u672c.html", "<h1>One two three</h1>")
    project = box.mkdir("proj \u00eb x")
    box.write_settings(settings_text({H1: 5}, {runner.key(project): {H1: 2}}))
    return page, project


def argument_cases(runner):
    def native(path):
        return runner.native(path)

    def clean(box, project):
        return report()

    def with_project(box, project):
        return report([over_h1("", 1, 3, 2)], scope=runner.key(project))

    # name, operands after "check" (page, project, box), expected report
    rows = [
        ("target with spaces and non-ASCII letters", lambda p, j, b: [native(p)], clean),
        ("relative target with spaces", lambda p, j, b: [os.path.relpath(p, b.root).replace("/", "\\")], clean),
        ("then --project, the folder with a trailing backslash",
         lambda p, j, b: [native(p), "--project", native(j) + "\\"], with_project),
        ("a folder target ending in two backslashes",
         lambda p, j, b: [native(os.path.dirname(p)) + "\\\\"], clean),
        ("quotes around --project keep it from being --project",
         lambda p, j, b: [native(p), '"--project"', native(j)], clean),
        ("a quote after --project keeps it from being --project",
         lambda p, j, b: [native(p), '--project"', native(j)], clean),
        ("a backslash and a quote inside an ignored argument",
         lambda p, j, b: [native(p), 'a\\"b\\\\"c', "--project", native(j)], clean),
    ]
    out = []
    for name, operands, expected in rows:
        def body(operands=operands, expected=expected):
            with Sandbox(runner) as box:
                page, project = argument_fixture(runner, box)
                expect_check(box.run(["check"] + operands(page, project, box)), expected(box, project))
        out.append(Case("windows/command line/%s" % name, body,
                        input="settings: global H1 5, project '<box>/proj \u00eb x' H1 2; page '<box>/my site "
                              "\u00e9/\u00fcn\u00ef c\u00f4de \u65e5\u672c.html' '<h1>One two three</h1>'; "
                              "check + %s" % name))
    return out


def unicode_argument_cases(runner):
    """An argument the check uses must be valid UTF-16; one it ignores may be
    anything. Only the launcher can pass an unpaired surrogate."""
    skip = None if launcher_path() else NO_LAUNCHER

    def fixture(box):
        box.write("site/index.html", "<h1>One two three</h1>")
        box.write("site\U0001F600/index.html", "<h1>One two three</h1>")
        box.mkdir("proj")
        box.write_settings(settings_text({H1: 1}))

    def refused(box):
        return 2, b"", NOT_UNICODE

    def checked(scope_folder):
        return lambda box: check_outcome(report([over_h1("index.html", 1, 3, 1)],
                                                scope=runner.key(box.path(scope_folder)) if scope_folder else None))

    # name, operands (cwd <box>), expected (status, stdout, stderr) from the box
    rows = [
        ("target", ["site\ud800"], refused),
        ("target with a project", ["site\ud800", "--project", "proj"], refused),
        ("project folder", ["site", "--project", "proj\ud800"], refused),
        ("lone low surrogate", ["site\udc00"], refused),
        ("surrogates in the wrong order", ["site\udc00\ud800"], refused),
        ("usage error comes first", ["site\ud800", "--project"], lambda b: (2, b"", b"--project requires a folder\n")),
        ("ignored third argument", ["site", "\ud800"], checked(None)),
        ("ignored argument after the folder", ["site", "--project", "proj", "\ud800"], checked("proj")),
        ("a surrogate pair is valid", ["site\U0001F600"], checked(None)),
    ]
    out = []
    for name, operands, expected in rows:
        def body(operands=operands, expected=expected):
            with Sandbox(runner) as box:
                fixture(box)
                status, stdout, stderr = expected(box)
                expect_completed(launch(runner, box, ["check"] + operands), status=status, stdout=stdout,
                                 stderr=stderr)
        shown = " ".join(ascii(operand) for operand in operands)
        out.append(Case("windows/argument not Unicode/%s" % name, body, skip=skip,
                        input="<box>/site/index.html and <box>/site\U0001F600/index.html '<h1>One two three</h1>', "
                              "global H1 1, <box>/proj; cwd <box>; command line: check %s" % shown))

    def server_ignores():
        with Sandbox(runner) as box:
            expect_completed(launch(runner, box, ["\ud800", "check"], PING + b"\n"), status=0, stdout=PONG, stderr=b"")
            expect_equal("files created", box.files(), [])
    out.append(Case("windows/argument not Unicode/server mode ignores it", server_ignores, skip=skip,
                    input="command line: '\\ud800' check; stdin ping"))
    return out


# ---------------------------------------------------------------- standard streams as pipes

def pipe_cases(runner):
    guidance = "na\u00efve \u2014 \u65e5\u672c \U0001F600\r\nend\u001a"

    def request_bytes_unchanged():
        with Sandbox(runner) as box:
            lines = [
                set_call("1", GUIDANCE, guidance),
                PING + b"\x1a",  # a Ctrl+Z byte is a character like any other: not JSON, and not the end
                b'{"id":2,\r"jsonrpc":"2.0",\r"method":"ping"}\r',  # CRs as white space, then CR LF
                get_call("3"),
            ]
            values = {GUIDANCE: guidance}
            expected = (set_line("1", GUIDANCE, guidance) + PARSE_ERROR_LINE + result_line("2", "{}")
                        + get_line("3", box.storage_path, values, values))
            result = box.serve(lines)
            expect_completed(result, status=0, stdout=expected, stderr=b"")
            expect_true("no CR LF line end in the output", b"\r\n" not in result.stdout)
            expect_equal("saved file", box.read_settings(), settings_bytes(values))

    def report_lines():
        with Sandbox(runner) as box:
            box.write("site/caf\u00e9.html", "<h1>Un caf\u00e9 cr\u00e8me</h1>")
            box.write_settings(settings_text({TERMS: ["caf\u00e9", "cr\u00e8me"]}))
            result = box.run(["check", "site"])
            expect_check(result, report([found_term("caf\u00e9.html", "caf\u00e9"),
                                         found_term("caf\u00e9.html", "cr\u00e8me")]))
            expect_true("no CR in the report", b"\r" not in result.stdout)

    return [
        Case("windows/pipes/request bytes reach the program unchanged, responses end in LF", request_bytes_unchanged,
             input="set guidance %s; ping followed by a raw 0x1A; ping with raw CRs as white space and a CR LF "
                   "line end; get_settings" % ascii(guidance)),
        Case("windows/pipes/the check report is UTF-8 with LF line ends", report_lines,
             input="<box>/site/caf\u00e9.html '<h1>Un caf\u00e9 cr\u00e8me</h1>'; blocked terms caf\u00e9, "
                   "cr\u00e8me; check site"),
    ]


# ---------------------------------------------------------------- what Wine cannot show

def mklink(runner, box, kind, link, target):
    """cmd's mklink: kind "/J" (junction), "/D" (folder link) or "" (file link)."""
    args = ["cmd", "/c", "mklink"] + ([kind] if kind else []) + [runner.native(box.path(link)),
                                                                  runner.native(box.path(target))]
    windows_tool(runner, args, box.root)


def symbolic_link_skip(runner):
    """None when symbolic links can be made here (Developer Mode or the
    privilege), else why not."""
    if under_wine(runner):
        return WINE_NO_LINKS
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "target"))
        command = ["cmd", "/c", "mklink", "/D", runner.native(os.path.join(folder, "link")),
                   runner.native(os.path.join(folder, "target"))]
        done = subprocess.run(host_prefix(runner) + command, env=runner.environment({}), capture_output=True,
                              timeout=DEFAULT_TIMEOUT)
        if done.returncode != 0:
            return "symbolic links need Developer Mode or the privilege to create them"
    return None


def link_fixture(box):
    """<box>/site/index.html (clean) and <box>/elsewhere holding pages that
    use the blocked term."""
    box.write("site/index.html", "<p>clean</p>")
    box.write("elsewhere/a.html", "<p>blocked</p>")
    box.write("elsewhere/sub/b.html", "<p>blocked</p>")
    box.write("elsewhere.html", "<p>blocked</p>")
    box.write_settings(settings_text({TERMS: ["blocked"]}))


def link_cases(runner):
    junction_skip = WINE_NO_LINKS if under_wine(runner) else None
    symlink_skip = symbolic_link_skip(runner) if runner.windows and not junction_skip else junction_skip

    def junction():
        with Sandbox(runner) as box:
            link_fixture(box)
            mklink(runner, box, "/J", "site/mirror", "elsewhere")
            expect_check(box.run(["check", "site"]), report())
            # Given as the check's own path, the junction is resolved and walked.
            expect_check(box.run(["check", "site\\mirror"]),
                         report([found_term("a.html", "blocked"), found_term("sub\\b.html", "blocked")], files=2))
            # A project folder reached through a junction has the target's key.
            values = {H1: 4}
            box.write_settings(settings_text({}, {runner.key(box.path("elsewhere")): values}))
            serve_and_expect(box, [get_call("1", "site\\mirror")], get_line("1", box.storage_path, values, {}, values))

    def symbolic_links():
        with Sandbox(runner) as box:
            link_fixture(box)
            mklink(runner, box, "/D", "site/folder-link", "elsewhere")
            mklink(runner, box, "", "site/page-link.html", "elsewhere.html")
            expect_check(box.run(["check", "site"]), report())
            expect_check(box.run(["check", "site\\page-link.html"]),
                         report([found_term("", "blocked")]))

    return [
        Case("windows/links/a junction below the checked folder is skipped", junction, skip=junction_skip,
             input="<box>/site/index.html clean, <box>/site/mirror a junction to <box>/elsewhere (two pages with "
                   "the blocked term); check site; check site\\mirror; get_settings through the junction"),
        Case("windows/links/symbolic links to a folder and to a page are skipped", symbolic_links,
             skip=symlink_skip,
             input="<box>/site/folder-link -> elsewhere, <box>/site/page-link.html -> elsewhere.html; check site; "
                   "check the page link itself"),
    ]


def read_only_case(runner):
    def body():
        with Sandbox(runner) as box:
            stored = settings_bytes({GUIDANCE: "before"})
            box.write_settings(stored)
            with box.session() as server:
                server.send(PING)
                expect_equal("answer to ping", server.receive(), PONG)
                windows_tool(runner, ["attrib", "+r", runner.native(box.settings_file)], box.root)
                before = box.files()
                server.send(set_call("2", H1, 12))
                expect_match("answer to the refused save", server.receive(), refused_save_line("2", box.storage_path))
                expect_equal("settings file after the refused save", box.read_settings(), stored)
                expect_equal("files after the refused save", box.files(), before)
                windows_tool(runner, ["attrib", "-r", runner.native(box.settings_file)], box.root)
                server.send(set_call("3", GUIDANCE, "after"))
                expect_equal("answer to the next save", server.receive(), set_line("3", GUIDANCE, "after"))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            expect_equal("settings file afterwards", box.read_settings(),
                         settings_bytes({H1: 12, GUIDANCE: "after"}))
    return Case("windows/read-only/the settings file marked read-only refuses the save", body,
                skip=WINE_READ_ONLY if under_wine(runner) else None,
                input="server loads the file; attrib +r settings.json; set H1 12 (refused); attrib -r; "
                      "set guidance \"after\"")


def refused_save_line(id_text, storage):
    head = ('{"id":%s,"jsonrpc":"2.0","result":{"content":[{"text":' % id_text
            + json_text("Could not save %s: " % storage)[:-1])
    end = ' (os error 5)","type":"text"}],"isError":true}}\n'
    return re.compile(re.escape(head.encode()) + rb'[^"\\]*[^"\\\s]' + re.escape(end.encode()))


def console_case(runner):
    guidance = "na\u00efve \u2014 \u65e5\u672c \U0001F600"

    def body():
        with Sandbox(runner) as box:
            typed = set_call("1", GUIDANCE, guidance).decode("utf-8") + "\r" + "\u001a"
            result = launch(runner, box, [], typed=typed)
            expect_completed(result, status=0, stdout=set_line("1", GUIDANCE, guidance), stderr=b"")
            expect_equal("saved file", box.read_settings(), settings_bytes({GUIDANCE: guidance}))
    skip = WINE_NO_CONSOLE if under_wine(runner) else (None if launcher_path() else NO_LAUNCHER)
    return Case("windows/console/typed input arrives as Unicode", body, skip=skip,
                input="a set_setting line with guidance %s typed into a console, then Enter and Ctrl+Z"
                      % ascii(guidance))


# ---------------------------------------------------------------- real machines

# Six folders of 49 characters: with the sandbox's own path, well over the
# 260 characters that Windows allows a path without the \\?\ prefix unless
# the program declares itself long-path aware.
LONG = "/".join("d%d_" % i + "x" * 46 for i in range(6))
MANIFEST_SETTINGS = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
MANIFEST_V3 = "{urn:schemas-microsoft-com:asm.v3}"


def manifest_case(runner):
    def body():
        ensure_wine(runner)
        done = subprocess.run(host_prefix(runner) + [launcher_path(), "--manifest", runner.native(runner.exe)],
                              env=runner.environment({}), stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=DEFAULT_TIMEOUT)
        expect_completed(Completed(done.returncode, b"", done.stderr), status=0, stdout=b"", stderr=b"")
        root = ElementTree.fromstring(done.stdout)
        found = root.findall("./%sapplication/%swindowsSettings/%slongPathAware"
                             % (MANIFEST_V3, MANIFEST_V3, MANIFEST_SETTINGS))
        expect_equal("longPathAware elements", [element.text for element in found], ["true"])
    return Case("windows/long paths/the executable's manifest declares it long-path aware", body,
                skip=None if launcher_path() else NO_LAUNCHER,
                input="launcher --manifest <exe>: resource 1 of type 24, XML")


def long_path_cases(runner):
    def settings_home():
        with Sandbox(runner) as box:
            home = runner.native(box.path(LONG))
            env = dict(box.env, SETTINGS_DATA_HOME=home)
            storage = home + "\\settings.json"
            expect_true("the settings path is over 300 characters", len(storage) > 300)
            serve_and_expect(box, [set_call("1", H1, 12)], set_line("1", H1, 12), env)
            expect_equal("saved file", box.read(LONG + "/settings.json"), settings_bytes({H1: 12}))
            serve_and_expect(box, [get_call("2")], get_line("2", storage, {H1: 12}, {H1: 12}), env)

    def deep_pages():
        with Sandbox(runner) as box:
            page = box.write("site/" + LONG + "/index.html", "<h1>One two three</h1>")
            expect_true("the page path is over 300 characters", len(runner.native(page)) > 300)
            box.write_settings(settings_text({H1: 2}))
            file = LONG.replace("/", "\\") + "\\index.html"
            expect_check(box.run(["check", "site"]), report([over_h1(file, 1, 3, 2)]))

    def project_folder():
        with Sandbox(runner) as box:
            box.write(LONG + "/site/index.html", "<h1>One two three</h1>")
            project = Project(runner, box, LONG)
            values = {H1: 2}
            managed = section(h1_line(2))
            serve_and_expect(box, [set_call("1", H1, 2, "project", project.native),
                                   sync_call("2", {"projectPath": project.native, "apply": True})],
                             set_line("1", H1, 2, "project") + project.ok("2", True, True, managed))
            expect_equal("AGENTS.md", project.read(), (managed + "\n").encode("utf-8"))
            expect_equal("saved file", box.read_settings(),
                         settings_bytes({}, {runner.key(box.path(LONG)): values}))
            expect_check(box.run(["check", runner.native(box.path(LONG, "site"))]),
                         report([over_h1("index.html", 1, 3, 2)], scope=runner.key(box.path(LONG))))

    return [
        Case("windows/long paths/SETTINGS_DATA_HOME over 300 characters", settings_home,
             input="SETTINGS_DATA_HOME <box>/%s (missing); set H1 12, then get_settings in a new run" % LONG),
        Case("windows/long paths/pages over 300 characters below the checked folder", deep_pages,
             input="<box>/site/%s/index.html '<h1>One two three</h1>'; global H1 2; check site" % LONG),
        Case("windows/long paths/a project folder over 300 characters", project_folder,
             skip=WINE_LONG_FINAL_PATH if under_wine(runner) else None,
             input="<box>/%s/site/index.html '<h1>One two three</h1>'; set project H1 2 and sync_agents_md "
                   "apply there; check <box>/%s/site" % (LONG, LONG)),
    ]


# Longer than the program needs to start, shorter than it waits for a hold.
HOLD_MS = "400"


def hold_cases(runner):
    def settings_at_start():
        with Sandbox(runner) as box:
            box.write_settings(settings_text({H1: 7}))
            result = launch(runner, box, [], get_call("1") + b"\n",
                            options=["--hold", runner.native(box.settings_file), HOLD_MS])
            expect_completed(result, status=0, stdout=get_line("1", box.storage_path, {H1: 7}, {H1: 7}),
                             stderr=b"")

    def page():
        with Sandbox(runner) as box:
            box.write("site/index.html", "<p>A blocked word.</p>")
            box.write_settings(settings_text({TERMS: ["blocked"]}))
            result = launch(runner, box, ["check", "site"], options=["--hold", runner.native(box.path("site",
                                                                                                   "index.html")),
                                                                     HOLD_MS])
            expect_check(result, report([found_term("index.html", "blocked")]))

    def agents_md():
        with Sandbox(runner) as box:
            box.write_settings(settings_text({H1: 8}))
            project = Project(runner, box)
            project.write(b"# Notes\n")
            managed = section(h1_line(8))
            result = launch(runner, box, [], sync_call("1", {"projectPath": project.native, "apply": True}) + b"\n",
                            options=["--hold", runner.native(box.path(project.rel)), HOLD_MS])
            expect_completed(result, status=0, stdout=project.ok("1", True, True, managed), stderr=b"")
            expect_equal("AGENTS.md", project.read(), ("# Notes\n\n" + managed + "\n").encode("utf-8"))

    skip = None if launcher_path() else NO_LAUNCHER
    held = "held open without sharing for %s ms from before the start" % HOLD_MS
    return [
        Case("windows/held for a moment/the settings file at start-up", settings_at_start, skip=skip,
             input="settings.json (global H1 7) %s; get_settings" % held),
        Case("windows/held for a moment/a page being checked", page, skip=skip,
             input="<box>/site/index.html '<p>A blocked word.</p>' %s; blocked term; check site" % held),
        Case("windows/held for a moment/AGENTS.md being synced", agents_md, skip=skip,
             input="<box>/proj/AGENTS.md '# Notes' %s; global H1 8; sync_agents_md apply" % held),
    ]


def pipe_kind_cases(runner):
    guidance = "g" * 1000  # its answers overflow the 512-byte output pipe
    long_ping = b'{"jsonrpc":"2.0","id":2,"method":"ping","params":{"pad":"' + b"a" * 70000 + b'"}}'
    lines = [set_call("1", GUIDANCE, guidance), long_ping, get_call("3"), request("4", "ping")]
    kinds = [
        ("nowait", "non-blocking input and output"),
        ("nowait-locked", "non-blocking, the input's mode fixed"),
        ("message", "message-mode input"),
        ("message-locked", "message-mode input, its mode fixed"),
    ]
    out = []
    for kind, name in kinds:
        def body(kind=kind):
            with Sandbox(runner) as box:
                values = {GUIDANCE: guidance}
                expected = (set_line("1", GUIDANCE, guidance) + result_line("2", "{}")
                            + get_line("3", box.storage_path, values, values) + result_line("4", "{}"))
                result = launch(runner, box, [], b"".join(line + b"\n" for line in lines),
                                options=["--pipe", kind])
                expect_completed(result, status=0, stdout=expected, stderr=b"")
        out.append(Case("windows/pipe kinds/%s" % name, body, skip=None if launcher_path() else NO_LAUNCHER,
                        input="launcher --pipe %s, a pause after each line: set a 1000-character guidance; ping "
                              "with a 70000-byte parameter; get_settings; ping" % kind))
    return out


# ---------------------------------------------------------------- all

def cases(runner):
    out = []
    out.extend(spelling_cases(runner))
    out.extend(folder_as_settings_cases(runner))
    out.extend(location_cases(runner))
    out.extend(argument_cases(runner))
    out.extend(unicode_argument_cases(runner))
    out.extend(pipe_cases(runner))
    out.extend(link_cases(runner))
    out.append(read_only_case(runner))
    out.append(console_case(runner))
    out.append(manifest_case(runner))
    out.extend(long_path_cases(runner))
    out.extend(hold_cases(runner))
    out.extend(pipe_kind_cases(runner))
    if not runner.windows:
        for case in out:
            case.skip = WINDOWS_ONLY
    return out
