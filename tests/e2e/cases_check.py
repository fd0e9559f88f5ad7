"""The copy check: the `check` command's arguments, output and statuses, and
the check_website_copy tool: report shapes, project choice, page discovery,
visible text and word counts, blocked terms, and the reading limits.

Wherever a case goes through both doors, the tool's structuredContent and the
command's report are the compact and the pretty form of one expected value."""

import os

from harness import (Case, Raw, Sandbox, arg, compact, expect_completed, permission_bits_skip, pretty, result_line,
                     tool_call, tool_failure, tool_success, unprivileged)

MIB = 1048576
BUDGET = 10 * MIB
METHOD = "Static UTF-8 HTML only; whitespace word count; ignores script, style, template and comments."
NOT_CONFIGURED = "Set a website word limit or blocked terms before using this as a release check."
USAGE = b"Usage: velmora-settings.exe check <html-file-or-directory> [--project <project-directory>]\n"
NOT_UNICODE = b"Argument is not valid Unicode text\n"
H1 = "website.maxH1Words"
PARA = "website.maxParagraphWords"
TERMS = "writing.blockedTerms"
MARK_PAGE = "<p>mark</p>"

MARKDOWN_METHOD = ("Static UTF-8 HTML, and Markdown read as its CommonMark rendering with GitHub extensions; "
                   "whitespace word count; ignores script, style, template and comments.")

UNCONFIGURED = {"configured": False, "filesChecked": 0, "message": NOT_CONFIGURED, "passed": False,
                "violations": []}


# ---------------------------------------------------------------- expected values

def report(violations=(), files=1, scope=None):
    return {"configured": True, "filesChecked": files, "method": METHOD, "passed": not violations,
            "scope": scope, "violations": list(violations)}


def over(file, rule, element, observed, limit):
    return {"element": element, "file": file, "limit": limit, "observed": observed, "rule": rule}


def found(file, term):
    return {"file": file, "rule": TERMS, "term": term}


def settings_text(global_=None, projects=None):
    return compact({"global": global_ or {}, "projects": projects or {}, "version": 1})


def rel(runner, path):
    """A `file` text: a relative path written with the build's separator."""
    return path.replace("/", "\\") if runner.windows else path


# ---------------------------------------------------------------- running both doors

def expect_tool(box, arguments, outcome, cwd=None):
    """`arguments` is a Python value, a JSON text, or None for a call without
    an arguments member; `outcome` a report value or a failure message."""
    text = arguments if arguments is None or isinstance(arguments, str) else arg(arguments)
    line = tool_call("1", "check_website_copy", text)
    if isinstance(outcome, dict):
        expected = result_line("1", tool_success(compact(outcome)))
    else:
        expected = result_line("1", tool_failure(outcome))
    expect_completed(box.serve([line], cwd=cwd), status=0, stdout=expected, stderr=b"")


def cli_expectation(outcome):
    """(status, stdout, stderr) of the check command for a report value or a
    failure message."""
    if not isinstance(outcome, dict):
        return 2, b"", ("Settings check: " + outcome + "\n").encode("utf-8")
    status = 2 if not outcome["configured"] else (0 if outcome["passed"] else 1)
    return status, (pretty(outcome) + "\n").encode("utf-8"), b""


def expect_cli(box, operands, outcome, cwd=None):
    status, stdout, stderr = cli_expectation(outcome)
    expect_completed(box.run(["check"] + list(operands), cwd=cwd), status=status, stdout=stdout, stderr=stderr)


def expect_both(box, path, outcome, project=None):
    """The tool with {path, projectPath} and the command with the same texts."""
    arguments = {"path": path}
    operands = [path]
    if project is not None:
        arguments["projectPath"] = project
        operands += ["--project", project]
    expect_tool(box, arguments, outcome)
    expect_cli(box, operands, outcome)


# ---------------------------------------------------------------- command-line arguments

def argument_cases(runner):
    """One fixture: <box>/site/index.html with a three-word H1, a global H1
    limit of 5, and the folder <box>/proj whose project limit is 2. The check
    passes without the project and finds one violation with it. A folder
    named "--project" holds a page like the site's."""

    def fixture(box, dash_folder):
        box.write("site/index.html", "<h1>One two three</h1>")
        if dash_folder:
            box.write("--project/page.html", "<h1>One two three</h1>")
        box.mkdir("proj")
        box.write_settings(settings_text({H1: 5}, {runner.key(box.path("proj")): {H1: 2}}))

    def clean(box):
        return report()

    def with_project(box):
        return report([over("index.html", H1, 1, 3, 2)], scope=runner.key(box.path("proj")))

    def site(box):
        return runner.native(box.path("site"))

    def proj(box):
        return runner.native(box.path("proj"))

    def message(text):
        return lambda box: text

    # name, operands after "check" (from the box), outcome (a report value or a
    # failure message from the box, or the exact standard error of a usage
    # error), whether the "--project" folder exists
    rows = [
        ("nothing after check", lambda b: [], USAGE, True),
        ("--project last", lambda b: [site(b), "--project"], b"--project requires a folder\n", True),
        ("--project last after a missing target", lambda b: ["missing", "--project"],
         b"--project requires a folder\n", True),
        ("target only", lambda b: [site(b)], clean, True),
        ("relative target", lambda b: ["site"], clean, True),
        ("--project and a folder", lambda b: [site(b), "--project", proj(b)], with_project, True),
        ("relative project folder", lambda b: ["site", "--project", "proj"], with_project, True),
        ("arguments after the project folder", lambda b: [site(b), "--project", proj(b), "more", "--project"],
         with_project, True),
        ("--project first is the target", lambda b: ["--project", proj(b)], clean, True),
        ("--project first, no such target", lambda b: ["--project", proj(b)], message("HTML path not found"),
         False),
        ("--Project", lambda b: [site(b), "--Project", proj(b)], clean, True),
        ("--PROJECT", lambda b: [site(b), "--PROJECT", proj(b)], clean, True),
        ("-project", lambda b: [site(b), "-project", proj(b)], clean, True),
        ("--project=folder", lambda b: [site(b), "--project=" + proj(b)], clean, True),
        ("--project with a blank", lambda b: [site(b), "--project ", proj(b)], clean, True),
        ("another word, then --project", lambda b: [site(b), "extra", "--project", proj(b)], clean, True),
        ("project folder missing", lambda b: [site(b), "--project", runner.native(b.path("nope"))],
         message("Project folder not found"), True),
        ("project folder empty text", lambda b: [site(b), "--project", ""], message("Project folder not found"),
         True),
        ("project folder is a file", lambda b: [site(b), "--project", runner.native(b.path("site", "index.html"))],
         message("Choose a project folder"), True),
        ("empty target", lambda b: [""], message("HTML path not found"), True),
        ("missing target", lambda b: [runner.native(b.path("nope"))], message("HTML path not found"), True),
        ("missing target with a project", lambda b: ["nope", "--project", proj(b)], message("HTML path not found"),
         True),
        ("target and project both fail", lambda b: ["nope", "--project", "nope"], message("HTML path not found"),
         True),
    ]
    out = []
    for name, operands, outcome, dash_folder in rows:
        def body(operands=operands, outcome=outcome, dash_folder=dash_folder):
            with Sandbox(runner) as box:
                fixture(box, dash_folder)
                args = operands(box)
                if isinstance(outcome, bytes):
                    expect_completed(box.run(["check"] + args), status=2, stdout=b"", stderr=outcome)
                else:
                    expect_cli(box, args, outcome(box))
        out.append(Case("check/arguments/%s" % name, body,
                        input="settings: global H1 5, project <box>/proj H1 2; <box>/site/index.html "
                              "'<h1>One two three</h1>'; %s; cwd <box>; check + %s"
                              % ("<box>/--project/page.html the same" if dash_folder else "no <box>/--project",
                                 name)))
    return out


def unicode_argument_cases(runner):
    """An argument the check uses must be UTF-8 (POSIX); one it ignores may be anything."""
    # A byte that is not UTF-8 reaches the Windows build as U+FFFD; the
    # refusal there (an unpaired surrogate) needs a Windows-side launcher.
    skip = "no argument that is not Unicode can reach the Windows build from here" if runner.windows else None

    def fixture(box):
        box.write("site/index.html", "<h1>One two three</h1>")
        os.makedirs(os.fsencode(box.path("site")) + b"\xff")
        with open(os.fsencode(box.path("site")) + b"\xff/index.html", "wb") as handle:
            handle.write(b"<h1>One two three</h1>")
        box.mkdir("proj")
        os.makedirs(os.fsencode(box.path("proj")) + b"\xff")
        box.write_settings(settings_text({H1: 1}))

    def refused(box):
        return 2, b"", NOT_UNICODE

    def checked(scope_folder):
        return lambda box: cli_expectation(report(
            [over("index.html", H1, 1, 3, 1)],
            scope=runner.key(box.path(scope_folder)) if scope_folder else None))

    # name, operands (cwd <box>), expected (status, stdout, stderr) from the box
    rows = [
        ("target", [b"site\xff"], refused),
        ("target with a project", [b"site\xff", "--project", "proj"], refused),
        ("project folder", ["site", "--project", b"proj\xff"], refused),
        ("lone continuation byte", [b"\x80"], refused),
        ("overlong slash", [b"site\xc0\xaf"], refused),
        ("encoded surrogate", [b"\xed\xa0\x80"], refused),
        ("usage error comes first", [b"site\xff", "--project"], lambda b: (2, b"", b"--project requires a folder\n")),
        ("ignored third argument", ["site", b"\xff"], checked(None)),
        ("ignored argument after the folder", ["site", "--project", "proj", b"\xff"], checked("proj")),
    ]
    out = []
    for name, operands, expected in rows:
        def body(operands=operands, expected=expected):
            with Sandbox(runner) as box:
                fixture(box)
                status, stdout, stderr = expected(box)
                expect_completed(box.run([b"check"] + operands), status=status, stdout=stdout, stderr=stderr)
        out.append(Case("check/arguments/not UTF-8/%s" % name, body,
                        input="global H1 1; <box>/site and <box>/site\\xff hold index.html "
                              "'<h1>One two three</h1>'; <box>/proj and <box>/proj\\xff; cwd <box>; check %r"
                              % (operands,), skip=skip if expected is refused else None))
    return out


# ---------------------------------------------------------------- tool arguments

def tool_argument_cases(runner):
    """What the tool reads from its arguments; the check never runs without a text path."""
    rows = [
        ("no arguments member", None, "path is required"),
        ("arguments null", "null", "path is required"),
        ("empty object", "{}", "path is required"),
        ("arguments an array", '["site"]', "path is required"),
        ("arguments a text", '"site"', "path is required"),
        ("path a number", '{"path":5}', "path is required"),
        ("path null", '{"path":null}', "path is required"),
        ("path an array", '{"path":["site"]}', "path is required"),
        ("only projectPath", '{"projectPath":"proj"}', "path is required"),
        ("path missing, project missing", '{"projectPath":"nope"}', "path is required"),
        ("path checked before projectPath", '{"path":"nope","projectPath":"nope"}', "HTML path not found"),
        ("NUL inside the path", arg({"path": "site\u0000/index.html"}), "HTML path not found"),
        ("empty path", '{"path":""}', "HTML path not found"),
        ("below a file", arg({"path": "site/index.html/x"}), "HTML path not found"),
        ("unknown members are ignored", '{"path":"site","extra":[1],"apply":true}', "report"),
    ]
    out = []
    for name, arguments, outcome in rows:
        def body(arguments=arguments, outcome=outcome):
            with Sandbox(runner) as box:
                box.write("site/index.html", "<h1>One two three</h1>")
                box.mkdir("proj")
                box.write_settings(settings_text({H1: 5}))
                expect_tool(box, arguments, report() if outcome == "report" else outcome)
        out.append(Case("check/tool arguments/%s" % name, body,
                        input="global H1 5; cwd <box> with site/index.html; arguments %s" % arguments))
    return out


# ---------------------------------------------------------------- configured or not

def configuration_cases(runner):
    """Which stored values make a check configured; an unconfigured check
    reports without looking for pages, and the command prints that report
    with status 2."""
    page = "<h1>One two three</h1><p>ai</p>"
    # name, global values (Raw for number texts), outcome for <box>/site (holds page)
    rows = [
        ("nothing stored", {}, UNCONFIGURED),
        ("only other keys", {"custom": 1, "writing.guidance": "Short."}, UNCONFIGURED),
        ("H1 limit null", {H1: None}, UNCONFIGURED),
        ("H1 limit as text", {H1: "2"}, UNCONFIGURED),
        ("H1 limit negative", {H1: -3}, UNCONFIGURED),
        ("H1 limit with a fraction", {H1: Raw("8.5")}, UNCONFIGURED),
        ("H1 limit 2.0", {H1: Raw("2.0")}, UNCONFIGURED),
        ("H1 limit 2e0", {H1: Raw("2e0")}, UNCONFIGURED),
        ("H1 limit beyond 64 bits", {H1: Raw("18446744073709551616")}, UNCONFIGURED),
        ("H1 limit true", {H1: True}, UNCONFIGURED),
        ("paragraph limit as an array", {PARA: [2]}, UNCONFIGURED),
        ("terms empty", {TERMS: []}, UNCONFIGURED),
        ("terms as text", {TERMS: "ai"}, UNCONFIGURED),
        ("terms as an object", {TERMS: {"a": "ai"}}, UNCONFIGURED),
        ("H1 limit 0", {H1: 0}, report([over("index.html", H1, 1, 3, 0)])),
        ("H1 limit 18446744073709551615", {H1: Raw("18446744073709551615")}, report()),
        ("paragraph limit 0", {PARA: 0}, report([over("index.html", PARA, 1, 1, 0)])),
        ("terms holding null", {TERMS: [None]}, report()),
        ("H1 limit set, paragraph limit text", {H1: 3, PARA: "0"}, report()),
    ]
    out = []
    for name, values, outcome in rows:
        def body(values=values, outcome=outcome):
            with Sandbox(runner) as box:
                box.write("site/index.html", page)
                box.write_settings(settings_text(values))
                expect_both(box, runner.native(box.path("site")), outcome)
        out.append(Case("check/configured/%s" % name, body,
                        input="global %s; check <box>/site with index.html %r" % (values, page)))

    # Nothing configured: no page is looked for, but the path must exist.
    def no_pages():
        with Sandbox(runner) as box:
            box.mkdir("empty")
            box.write("notes.txt", "x")
            box.write_settings(settings_text({TERMS: []}))
            expect_both(box, runner.native(box.path("empty")), UNCONFIGURED)
            expect_both(box, runner.native(box.path("notes.txt")), UNCONFIGURED)
            expect_both(box, runner.native(box.path("missing")), "HTML path not found")
    out.append(Case("check/configured/not configured, no pages", no_pages,
                    input="global terms []; check <box>/empty, <box>/notes.txt, <box>/missing"))

    def project_only_elsewhere():
        with Sandbox(runner) as box:
            box.write("site/index.html", page)
            box.mkdir("other")
            box.write_settings(settings_text({}, {runner.key(box.path("other")): {H1: 1}}))
            expect_both(box, runner.native(box.path("site")), UNCONFIGURED)
    out.append(Case("check/configured/values only for another project", project_only_elsewhere,
                    input="projects: <box>/other H1 1; check <box>/site"))
    return out


# ---------------------------------------------------------------- project choice

def scope_cases(runner):
    """The nearest enclosing project key, or the explicit projectPath; its
    values apply on top of the global ones and `scope` names it."""
    heading = "<h1>One two three four</h1>"

    def build(box, keys):
        box.write("outer/inner/site/sub/index.html", heading)
        box.write("loose/index.html", heading)
        box.mkdir("elsewhere")
        projects = {}
        for folder, value in keys.items():
            projects[runner.key(box.path(folder))] = value if isinstance(value, Raw) else {H1: value}
        box.write_settings(settings_text({H1: 10}, projects))

    def key(box, folder):
        return runner.key(box.path(folder))

    page = rel(runner, "sub/index.html")

    def violation(limit, file=page):
        return [over(file, H1, 1, 4, limit)]

    # name, project keys {folder: H1 limit}, path (box-relative), projectPath
    # (box-relative text, a Raw JSON value, or None), expected(box)
    rows = [
        ("no project", {}, "outer/inner/site", None, lambda b: report()),
        ("enclosing folder", {"outer": 3}, "outer/inner/site", None,
         lambda b: report(violation(3), scope=key(b, "outer"))),
        ("the checked folder itself", {"outer/inner/site": 2}, "outer/inner/site", None,
         lambda b: report(violation(2), scope=key(b, "outer/inner/site"))),
        ("inner of two enclosing folders", {"outer": 3, "outer/inner": 2}, "outer/inner/site", None,
         lambda b: report(violation(2), scope=key(b, "outer/inner"))),
        ("a page's own folder for a single page", {"outer/inner/site/sub": 1, "outer": 3},
         "outer/inner/site/sub/index.html", None,
         lambda b: report([over("", H1, 1, 4, 1)], scope=key(b, "outer/inner/site/sub"))),
        ("a folder below the path is not a scope", {"outer/inner/site/sub": 1}, "outer/inner/site", None,
         lambda b: report()),
        ("explicit projectPath wins", {"outer": 3, "outer/inner": 2}, "outer/inner/site", "outer",
         lambda b: report(violation(3), scope=key(b, "outer"))),
        ("explicit folder outside the path", {"elsewhere": 1, "outer": 3}, "outer/inner/site", "elsewhere",
         lambda b: report(violation(1), scope=key(b, "elsewhere"))),
        ("explicit folder without values", {"outer": 3}, "outer/inner/site", "loose",
         lambda b: report(scope=key(b, "loose"))),
        ("explicit folder spelled with dot-dot", {"outer/inner": 2}, "outer/inner/site",
         "outer/inner/site/../../inner", lambda b: report(violation(2), scope=key(b, "outer/inner"))),
        ("projectPath a number", {"outer": 3}, "outer/inner/site", Raw("5"),
         lambda b: report(violation(3), scope=key(b, "outer"))),
        ("projectPath null", {"outer": 3}, "outer/inner/site", Raw("null"),
         lambda b: report(violation(3), scope=key(b, "outer"))),
        ("projectPath an object", {"outer": 3}, "outer/inner/site", Raw('{"path":"x"}'),
         lambda b: report(violation(3), scope=key(b, "outer"))),
        ("project stored as a number", {"outer": 3, "outer/inner": Raw("5")}, "outer/inner/site", None,
         lambda b: report(scope=key(b, "outer/inner"))),
        ("explicit missing folder", {"outer": 3}, "outer/inner/site", "nope",
         lambda b: "Project folder not found"),
        ("explicit file", {"outer": 3}, "outer/inner/site", "loose/index.html",
         lambda b: "Choose a project folder"),
        ("explicit empty text", {"outer": 3}, "outer/inner/site", "", lambda b: "Project folder not found"),
        ("missing path with a good project", {"outer": 3}, "outer/nope", "outer", lambda b: "HTML path not found"),
    ]
    out = []
    for name, keys, path, project, expected in rows:
        def body(keys=keys, path=path, project=project, expected=expected):
            with Sandbox(runner) as box:
                build(box, keys)
                target = runner.native(box.path(path))
                if isinstance(project, Raw):
                    arguments = '{"path":%s,"projectPath":%s}' % (arg(target), project)
                    expect_tool(box, arguments, expected(box))
                    expect_cli(box, [target], expected(box))
                    return
                project_text = None if project is None else (
                    runner.native(box.path(project)) if project else "")
                expect_both(box, target, expected(box), project_text)
        out.append(Case("check/scope/%s" % name, body,
                        input="global H1 10; project H1 limits %s; path <box>/%s; projectPath %r; "
                              "page '%s'" % (keys, path, project, heading)))

    # A stored key that equals the folder's key only when ASCII case is ignored.
    def other_case():
        with Sandbox(runner) as box:
            box.write("Site/index.html", heading)
            real = runner.key(box.path("Site"))
            stored = real[:-len("Site")] + "SITE"
            box.write_settings(settings_text({H1: 10}, {stored: {H1: 1}}))
            if runner.windows:
                # Chosen as scope; the values follow the folder's resolved key,
                # which is not stored, so the global limit applies.
                expected = report([], scope=stored)
            else:
                expected = report()
            expect_both(box, runner.native(box.path("Site")), expected)
    out.append(Case("check/scope/stored key in other letter case", other_case,
                    input="global H1 10; projects: key of <box>/Site spelled ...SITE with H1 1; check <box>/Site"
                          " (Windows: chosen, global values; POSIX: byte-exact, not chosen)"))

    def through_link():
        with Sandbox(runner) as box:
            box.write("real/site/a.html", heading)
            os.symlink(box.path("real"), box.path("link"))
            box.write_settings(settings_text({H1: 10}, {runner.key(box.path("real")): {H1: 2}}))
            expected = report([over("a.html", H1, 1, 4, 2)], scope=runner.key(box.path("real")))
            expect_both(box, box.path("link", "site"), expected)
    out.append(Case("check/scope/path through a link", through_link,
                    input="<box>/link -> <box>/real, project key <box>/real H1 2; check <box>/link/site",
                    skip="Wine does not resolve a Linux symbolic link as a link" if runner.windows else None))
    return out


# ---------------------------------------------------------------- discovery

def discovery_cases(runner):
    """Which files are pages and in which order: every page holds the term
    "mark", so the violations list the pages found, in report order."""
    no_links = "Wine cannot show Linux links as links" if runner.windows else None
    # Under Wine a FIFO has no readable type, which the Windows rules treat as
    # a failure whatever its name; a FIFO root or a FIFO page fails on both.
    fifo_by_name = "under Wine a FIFO fails discovery whatever its name" if runner.windows else None

    def link(target, name):
        return lambda box: os.symlink(box.path(target), box.path(name))

    def fifo(name):
        return lambda box: os.mkfifo(box.path(name))

    # name, pages (created with "<p>mark</p>"), other setup (callables), path
    # checked (box-relative), pages expected in order (relative to the path)
    # or a failure message, reason to skip
    rows = [
        ("sorting by components",
         ["site/b.html", "site/B.html", "site/a-b.html", "site/a.html", "site/a/x.html"], [], "site",
         ["B.html", "a/x.html", "a-b.html", "a.html", "b.html"], None),
        ("deeper components",
         ["site/a.b/x.html", "site/a/b.html", "site/a/b-c/d.html", "site/a/b/c.html"], [], "site",
         ["a/b/c.html", "a/b-c/d.html", "a/b.html", "a.b/x.html"], None),
        ("UTF-8 byte order",
         ["site/\u00e9.html", "site/z.html", "site/Z.html", "site/_.html", "site/\U0001F600.html", "site/\uff21.html"],
         [], "site", ["Z.html", "_.html", "z.html", "\u00e9.html", "\uff21.html", "\U0001F600.html"], None),
        ("skipped folders",
         ["site/.git/a.html", "site/node_modules/a.html", "site/target/a.html", "site/sub/target/a.html",
          "site/sub/node_modules/x/a.html", "site/Target/a.html", "site/.GIT/a.html", "site/Node_Modules/a.html",
          "site/target.html", "site/targets/a.html", "site/.git.html"],
         [], "site", [".GIT/a.html", ".git.html", "Node_Modules/a.html", "Target/a.html", "target.html",
                      "targets/a.html"], None),
        ("root named target is walked", ["target/a.html", "target/target/b.html"], [], "target", ["a.html"], None),
        ("root named node_modules is walked", ["node_modules/a.html"], [], "node_modules", ["a.html"], None),
        ("names that are pages",
         ["site/index.html", "site/x/INDEX.HTML", "site/a.b.Html", "site/.a.html", "site/page.hTmL"], [], "site",
         [".a.html", "a.b.Html", "index.html", "page.hTmL", "x/INDEX.HTML"], None),
        ("names that are not pages",
         ["site/index.htm", "site/index.xhtml", "site/index.html.bak", "site/index.", "site/.html", "site/html",
          "site/indexhtml", "site/index.html~", "site/one.html"], [], "site", ["one.html"], None),
        ("a folder named like a page", ["site/dir.html/inner.html"], [], "site", ["dir.html/inner.html"], None),
        ("root a page with capitals", ["site/page.HTML"], [], "site/page.HTML", [""], None),
        ("root a page in a skipped folder", ["site/.git/page.html"], [], "site/.git/page.html", [""], None),
        ("root a page without the extension", ["site/page.htm"], [], "site/page.htm",
         "No static HTML files found", None),
        ("root a text file", ["notes.txt"], [], "notes.txt", "No static HTML files found", None),
        ("empty folder", [], [lambda box: box.mkdir("site")], "site", "No static HTML files found", None),
        ("pages only in skipped folders", ["site/.git/a.html", "site/target/b.html", "site/node_modules/c.html"],
         [], "site", "No static HTML files found", None),
        ("link to a folder is not followed", ["pages/a.html", "site/b.html"], [link("pages", "site/lnk")], "site",
         ["b.html"], no_links),
        ("link to a page is not followed", ["pages/a.html", "site/b.html"],
         [link("pages/a.html", "site/l.html")], "site", ["b.html"], no_links),
        ("dangling link is skipped", ["site/b.html"], [link("nowhere.html", "site/dead.html")], "site",
         ["b.html"], no_links),
        ("a linked folder given directly", ["pages/a.html"], [link("pages", "lnk")], "lnk", ["a.html"], None),
        ("FIFO root", [], [fifo("pipe.html")], "pipe.html", "Choose an HTML file or directory", None),
        ("FIFO page below the root", ["site/a.html"], [fifo("site/pipe.html")], "site",
         "Choose an HTML file or directory", None),
        ("FIFO without the extension", ["site/a.html"], [fifo("site/pipe")], "site", ["a.html"], fifo_by_name),
    ]
    out = []
    for name, pages, setup, path, expected, skip in rows:
        def body(pages=pages, setup=setup, path=path, expected=expected):
            with Sandbox(runner) as box:
                for page in pages:
                    box.write(page, MARK_PAGE)
                for step in setup:
                    step(box)
                box.write_settings(settings_text({TERMS: ["mark"]}))
                if isinstance(expected, str):
                    outcome = expected
                else:
                    outcome = report([found(rel(runner, page), "mark") for page in expected], files=len(expected))
                expect_both(box, runner.native(box.path(path)), outcome)
        out.append(Case("check/discovery/%s" % name, body,
                        input="term mark; pages %s; check <box>/%s" % (pages, path), skip=skip))

    out.extend(count_limit_cases(runner))

    def unreadable_folder():
        with Sandbox(runner) as box:
            box.write("site/a.html", MARK_PAGE)
            box.write("site/locked/b.html", MARK_PAGE)
            box.write_settings(settings_text({TERMS: ["mark"]}))
            os.chmod(box.path("site", "locked"), 0)
            with unprivileged(box) as spawner:
                status, stdout, stderr = cli_expectation("Permission denied (os error 13)")
                expect_completed(spawner.run(["check", box.path("site")], env_extra=box.env, cwd=box.root),
                                 status=status, stdout=stdout, stderr=stderr)
    out.append(Case("check/discovery/unreadable folder", unreadable_folder,
                    input="term mark; site/a.html and site/locked/b.html, locked has mode 000"
                          " (run as the user nobody when the suite runs as root)",
                    skip=permission_bits_skip(runner)))
    return out


def count_limit_cases(runner):
    def make(box, count, extra=()):
        for n in range(count):
            box.write("site/d%d/p%03d.html" % (n % 7, n), "<p>x</p>")
        for page in extra:
            box.write(page, "<p>x</p>")
        box.write_settings(settings_text({H1: 5}))

    rows = [
        ("500 pages pass", 500, (), report(files=500)),
        ("501 pages fail", 501, (), "More than 500 HTML files"),
        ("500 pages and others in skipped folders", 500,
         ("site/.git/a.html", "site/node_modules/b.html", "site/target/c.html", "site/d1/notes.txt"),
         report(files=500)),
        ("501 pages, not configured", 501, (), "unconfigured"),
    ]
    out = []
    for name, count, extra, outcome in rows:
        def body(count=count, extra=extra, outcome=outcome):
            with Sandbox(runner) as box:
                make(box, count, extra)
                if outcome == "unconfigured":
                    box.write_settings(settings_text({}))
                    outcome = UNCONFIGURED
                expect_both(box, runner.native(box.path("site")), outcome)
        out.append(Case("check/discovery/%s" % name, body,
                        input="global H1 5; %d pages '<p>x</p>' under <box>/site; also %s" % (count, list(extra))))
    return out


# ---------------------------------------------------------------- visible text and word counts

# name, page, [(h1 or p, ordinal, words)] with both limits 0: every element
# with at least one word is reported with its count.
EXTRACTION = [
    ("inline element between words", "<h1>Hello <em>brave</em> new world</h1>", [("h1", 1, 4)]),
    ("a tag inside a word splits it", "<h1>Hel<em>lo</em></h1>", [("h1", 1, 2)]),
    ("ampersand is no word", "<p>Fish &amp; chips</p>", [("p", 1, 2)]),
    ("nbsp is a space", "<p>A&nbsp;B</p>", [("p", 1, 2)]),
    ("U+00A0 is white space", "<p>A&#160;B</p>", [("p", 1, 2)]),
    ("U+200B is not white space", "<p>A&#8203;B</p>", [("p", 1, 1)]),
    ("raw Unicode white space", "<p>a\u3000b\u2028c\u0085d\u00a0e\u200bf</p>", [("p", 1, 5)]),
    ("every White_Space character of two and three bytes",
     "<p>a\u1680b\u2000c\u2001d\u2002e\u2003f\u2004g\u2005h\u2006i\u2007j\u2008k\u2009l\u200am</p>"
     "<p>one\u205ftwo\u2029three\u202ffour</p>", [("p", 1, 13), ("p", 2, 4)]),
    ("near misses of White_Space are not spaces",
     "<p>one\u2060two\u180ethree\u1681four\u205efive\u3001six\u0086seven\ufeffeight</p>", [("p", 1, 1)]),
    ("references that stay literal", "<p>&#xD800; &#1114112; &#4294967296;</p>", [("p", 1, 3)]),
    ("references in other letter case", "<p>&AMP; &Nbsp; &#X41;&#x3c;</p>", [("p", 1, 1)]),
    ("unknown names stay", "<p>&copy; &mdash; &rsquo;</p>", [("p", 1, 3)]),
    ("reference without semicolon", "<p>&amp &lt</p>", [("p", 1, 2)]),
    ("decoded tags are text", "<p>&lt;b&gt; and &lt;i&gt;x</p>", [("p", 1, 3)]),
    ("capital tags and a blank before >", "<H1 CLASS=title>Big</H1 >", [("h1", 1, 1)]),
    ("h10 and header are not h1", "<h10>x</h10><header>y</header><h1>z</h1>", [("h1", 1, 1)]),
    ("pre and param are not p", "<pre>x</pre><param>y<p-x>one two</p>", [("p", 1, 2)]),
    ("tags across lines", "<h1\nclass=\"a\"\n>One\ntwo</h1\n>", [("h1", 1, 2)]),
    ("p inside p", "<p>one<p>two</p>", [("p", 1, 2)]),
    ("unclosed p runs to the next closing tag", "<p>one two<div>three</div><p>four</p>", [("p", 1, 4)]),
    ("nested p: search resumes after the inner closing tag", "<p>a <p>b c</p> d e</p><p>f</p>",
     [("p", 1, 3), ("p", 2, 1)]),
    ("h1 inside p belongs to both", "<p>intro <h1>Big title</h1> end</p>", [("h1", 1, 2), ("p", 1, 4)]),
    ("> in a quoted attribute ends the tag", "<h1 title='a b>c d'>Head</h1>", [("h1", 1, 2)]),
    ("removed elements", "<template><p>a</p></template><script><p>b</p></script><style><p>c</p></style>"
                         "<!-- <p>d</p> --><p>kept</p>", [("p", 1, 1)]),
    ("removed elements in any case, multi-line", "<SCRIPT type=x>\n<p>a</p>\n</Script\n><StYlE>\n<p>b</p></STYLE >"
                                                 "<p>kept words</p>", [("p", 1, 2)]),
    ("scripts is not script", "<scripts><p>a b</p></scripts>", [("p", 1, 2)]),
    ("script-x starts a script", "<script-x><p>a</p></script><p>b c</p>", [("p", 1, 2)]),
    ("unclosed script removes nothing", "<script>var x = 1;<p>one two</p>", [("p", 1, 2)]),
    ("unclosed comment removes nothing", "<!-- <p>one two</p>", [("p", 1, 2)]),
    ("elements before comments", "<!-- <script> --><p>lost</p></script><p>kept words</p>", [("p", 1, 2)]),
    ("the first closing script ends it", "<script>a</script><p>x y</p><script>b</script>", [("p", 1, 2)]),
    ("punctuation and symbols", "<p>...</p><p>\u2014</p><p>Hello \u2014 world</p><p>$ % + =</p>",
     [("p", 3, 2)]),
    ("numbers and inner marks", "<p>2024</p><p>x86-64</p><p>e-mail don't</p><p>&copy;</p>",
     [("p", 1, 1), ("p", 2, 1), ("p", 3, 2), ("p", 4, 1)]),
    ("letters and numbers beyond ASCII", "<p>\u00e9t\u00e9 \u0663 \u216b \u00bd \u65e5\u672c \u2603</p>",
     [("p", 1, 5)]),
    ("empty and tag-only elements", "<h1></h1><p> <b> </b> </p><p><img src=x></p>", []),
    ("several headings in order", "<h1>a</h1><h1></h1><h1>b c</h1>", [("h1", 1, 1), ("h1", 3, 2)]),
    ("a byte-order mark is neither blank nor letter", "\ufeff<h1>\ufeff</h1><p>a\ufeffb</p>", [("p", 1, 1)]),
]


def extraction_cases(runner):
    out = []
    for name, page, counts in EXTRACTION:
        def body(page=page, counts=counts):
            with Sandbox(runner) as box:
                box.write("page.html", page)
                box.write_settings(settings_text({H1: 0, PARA: 0}))
                violations = [over("", H1 if kind == "h1" else PARA, ordinal, words, 0)
                              for kind, ordinal, words in counts]
                expect_tool(box, {"path": runner.native(box.path("page.html"))}, report(violations))
        out.append(Case("check/words/%s" % name, body, input="H1 and paragraph limits 0; page %r" % page))
    return out


# ---------------------------------------------------------------- limits and order

def limit_cases(runner):
    # name, global values, pages {relative path: content}, path, violations
    # as (file, rule, element, observed, limit) or (file, term)
    rows = [
        ("H1 at the limit", {H1: 3}, {"a.html": "<h1>a b c</h1>"}, []),
        ("H1 one word over", {H1: 3}, {"a.html": "<h1>a b c d</h1>"}, [("a.html", H1, 1, 4, 3)]),
        ("only the third H1", {H1: 2}, {"a.html": "<h1>a b</h1><h1>c</h1><h1>d e f</h1>"},
         [("a.html", H1, 3, 3, 2)]),
        ("paragraphs", {PARA: 2}, {"a.html": "<p>a b</p><p>a b c</p><p>x</p><p>1 2 3 4</p>"},
         [("a.html", PARA, 2, 3, 2), ("a.html", PARA, 4, 4, 2)]),
        ("H1, then paragraphs, then terms in stored order", {H1: 2, PARA: 2, TERMS: ["c", "zzz", "a"]},
         {"a.html": "<p>a b c</p><h1>a b c</h1><p>x</p><p>1 2 c</p><h1>x y z</h1>"},
         [("a.html", H1, 1, 3, 2), ("a.html", H1, 2, 3, 2), ("a.html", PARA, 1, 3, 2),
          ("a.html", PARA, 3, 3, 2), ("a.html", "c"), ("a.html", "a")]),
        ("pages in path order", {H1: 1, TERMS: ["x"]},
         {"b.html": "<h1>x y</h1>", "a/z.html": "<p>x</p>", "a.html": "<h1>o p</h1>"},
         [("a/z.html", "x"), ("a.html", H1, 1, 2, 1), ("b.html", H1, 1, 2, 1), ("b.html", "x")]),
        ("a clean page among others", {PARA: 1},
         {"a.html": "<p>one</p>", "b.html": "<p>one two</p>", "c.html": "<p></p>"},
         [("b.html", PARA, 1, 2, 1)]),
    ]
    out = []
    for name, values, pages, expected in rows:
        def body(values=values, pages=pages, expected=expected):
            with Sandbox(runner) as box:
                for page, content in pages.items():
                    box.write(os.path.join("site", page), content)
                box.write_settings(settings_text(values))
                violations = []
                for item in expected:
                    if len(item) == 2:
                        violations.append(found(rel(runner, item[0]), item[1]))
                    else:
                        violations.append(over(rel(runner, item[0]), *item[1:]))
                expect_both(box, runner.native(box.path("site")), report(violations, files=len(pages)))
        out.append(Case("check/limits/%s" % name, body, input="global %s; pages %s" % (values, pages)))
    return out


# ---------------------------------------------------------------- blocked terms

# name, stored terms, page body, terms reported (in stored order)
TERM_ROWS = [
    ("lower-case text", ["AI"], "<p>say ai now</p>", ["AI"]),
    ("before a full stop", ["AI"], "<p>Use Ai.</p>", ["AI"]),
    ("in parentheses", ["AI"], "<p>(AI)</p>", ["AI"]),
    ("inside words", ["AI"], "<p>AIR PAID AI2 2AI</p>", []),
    ("beside letters and numbers beyond ASCII", ["AI"], "<p>\u00c4AI \u0663AI \u216bAI \u00bdAI AI\u00e9</p>", []),
    ("beside an underscore", ["AI"], "<p>_AI_</p>", ["AI"]),
    ("beside a hyphen", ["co"], "<p>a co-op</p>", ["co"]),
    ("overlapping candidate", ["a a"], "<p>ba a a</p>", ["a a"]),
    ("overlapping repeats", ["aa"], "<p>aaa aa</p>", ["aa"]),
    ("final sigma in the term", ["\u039f\u0394\u039f\u03a3"], "<p>\u03bf\u03b4\u03bf\u03c2</p>",
     ["\u039f\u0394\u039f\u03a3"]),
    ("final sigma in the page", ["\u03bf\u03b4\u03bf\u03c3"], "<p>\u039f\u0394\u039f\u03a3</p>", []),
    ("sigma inside a word", ["\u03c3\u03b1"], "<p>\u039f\u0394\u039f\u03a3\u0391 \u03a3\u0391</p>",
     ["\u03c3\u03b1"]),
    ("mapping, not folding", ["Stra\u00dfe", "STRASSE"], "<p>STRASSE</p>", ["STRASSE"]),
    ("non-ASCII capitals", ["\u00c9T\u00c9"], "<p>un \u00e9t\u00e9</p>", ["\u00c9T\u00c9"]),
    ("term with a leading blank after a letter", [" AI"], "<p>x AI</p>", []),
    ("term with a leading blank after a comma", [" AI"], "<p>x, AI</p>", [" AI"]),
    ("term with a leading blank at the start", [" AI"], "<p>AI</p>", []),
    ("page white space is collapsed", ["a  b", "a b"], "<p>a \n\t b</p>", ["a b"]),
    ("across tags", ["hello world"], "<p><b>hello</b><i>world</i></p>", ["hello world"]),
    ("one violation per term, stored order", ["zeta", "alpha", "omega"], "<p>alpha zeta alpha zeta</p>",
     ["zeta", "alpha"]),
    ("not in attributes, scripts, styles, templates, comments", ["secret"],
     "<img alt=\"secret\" title='secret'><script>secret</script><style>secret</style>"
     "<template>secret</template><!-- secret --><p>public</p>", []),
    ("title, list and table text", ["one", "two", "three"],
     "<title>one</title><ul><li>two</li></ul><table><tr><td>three</td></tr></table>", ["one", "two", "three"]),
    ("code after an unclosed script", ["secret"], "<p>x</p><script>secret", ["secret"]),
    ("decoded references", ["fish & chips", "<b>", "&lt;", "&amp", "&copy;", "ab"],
     "<p>Fish &amp; chips &lt;b&gt; &amp;lt; &amp chips &copy; &#65;&#x42;</p>",
     ["fish & chips", "<b>", "&lt;", "&amp", "&copy;", "ab"]),
    ("a literal surrogate reference", ["&#xd800;"], "<p>&#xD800;</p>", ["&#xd800;"]),
    ("empty term between letters only", [5], "<p>Hello</p>", []),
    ("empty term between punctuation and a blank", [5], "<p>Hello, world</p>", [""]),
    ("empty term at a trailing full stop", [None], "<p>Hello.</p>", [""]),
    ("empty term in an empty page", [{"x": 1}], "<p></p>", [""]),
    ("empty term among others", ["zzz", 5, "hello"], "<p>hello</p>", ["hello"]),
]


def term_cases(runner):
    out = []
    for name, terms, page, expected in TERM_ROWS:
        def body(terms=terms, page=page, expected=expected):
            with Sandbox(runner) as box:
                box.write("page.html", page)
                box.write_settings(settings_text({TERMS: terms}))
                violations = [found("", term) for term in expected]
                expect_tool(box, {"path": runner.native(box.path("page.html"))}, report(violations))
        out.append(Case("check/terms/%s" % name, body, input="terms %s; page %r" % (terms, page)))
    return out


# ---------------------------------------------------------------- reading pages

def padded(size, head=b"<p>x y</p>"):
    return head + b" " * (size - len(head))


def reading_cases(runner):
    """The 10 MiB budget over the pages read, and UTF-8."""
    half = BUDGET // 2
    # name, pages {relative path: bytes}, outcome: violations as (file, observed) of
    # a paragraph limit of 1, or a failure message
    rows = [
        ("one page of exactly 10 MiB", {"a.html": padded(BUDGET)}, [("a.html", 2)]),
        ("one page one byte over", {"a.html": padded(BUDGET + 1)}, "HTML scan exceeds 10 MiB"),
        ("two pages of exactly 10 MiB", {"a.html": padded(half), "b.html": padded(half)},
         [("a.html", 2), ("b.html", 2)]),
        ("two pages one byte over", {"a.html": padded(half), "b.html": padded(half + 1)},
         "HTML scan exceeds 10 MiB"),
        ("two pages of 6 MiB", {"a.html": padded(6 * MIB), "b.html": padded(6 * MIB)},
         "HTML scan exceeds 10 MiB"),
        ("skipped folders do not count", {"a.html": padded(BUDGET), "node_modules/big.html": padded(BUDGET),
                                          "notes.txt": padded(BUDGET)}, [("a.html", 2)]),
        ("the page crossing the budget is also not UTF-8", {"a.html": padded(half), "b.html": padded(half, b"\xff")
                                                            + b"\xff"},
         "HTML scan exceeds 10 MiB"),
        ("not UTF-8 before the budget is crossed", {"a.html": b"\xff" + padded(half), "b.html": padded(half + 1)},
         "HTML must be UTF-8"),
        ("an invalid byte", {"a.html": b"<p>caf\xe9</p>"}, "HTML must be UTF-8"),
        ("an overlong slash", {"a.html": b"<p>\xc0\xaf</p>"}, "HTML must be UTF-8"),
        ("an encoded surrogate", {"a.html": b"<p>\xed\xa0\x80</p>"}, "HTML must be UTF-8"),
        ("above U+10FFFF", {"a.html": b"<p>\xf4\x90\x80\x80</p>"}, "HTML must be UTF-8"),
        ("cut short at the end", {"a.html": b"<p>x</p>\xe2\x82"}, "HTML must be UTF-8"),
        ("inside a removed comment", {"a.html": b"<!-- \xff --><p>x</p>"}, "HTML must be UTF-8"),
        ("after a page with violations", {"a.html": b"<p>x y</p>", "b.html": b"\xff"}, "HTML must be UTF-8"),
        ("four-byte characters and a byte-order mark",
         {"a.html": "\ufeff<p>\U0001F600 \U00010348 \U0001D7D8</p>".encode()}, [("a.html", 2)]),
    ]
    out = []
    for name, pages, outcome in rows:
        def body(pages=pages, outcome=outcome):
            with Sandbox(runner) as box:
                for page, content in pages.items():
                    box.write(os.path.join("site", page), content)
                box.write_settings(settings_text({PARA: 1}))
                if isinstance(outcome, str):
                    want = outcome
                else:
                    # Every page read starts with a two-word paragraph.
                    want = report([over(rel(runner, file), PARA, 1, words, 1) for file, words in outcome],
                                  files=len(outcome))
                expect_tool(box, {"path": runner.native(box.path("site"))}, want)
        sizes = ", ".join("%s: %d bytes" % (page, len(content)) for page, content in pages.items())
        out.append(Case("check/reading/%s" % name, body, input="paragraph limit 1; pages %s" % sizes))

    def exact_budget_both():
        with Sandbox(runner) as box:
            box.write("site/a.html", padded(BUDGET - 100))
            box.write("site/b.html", padded(100))
            box.write_settings(settings_text({PARA: 1}))
            expect_cli(box, [runner.native(box.path("site"))],
                       report([over("a.html", PARA, 1, 2, 1), over("b.html", PARA, 1, 2, 1)], files=2))
            box.write("site/b.html", padded(101))
            expect_cli(box, [runner.native(box.path("site"))], "HTML scan exceeds 10 MiB")
    out.append(Case("check/reading/command at the budget and one byte over", exact_budget_both,
                    input="paragraph limit 1; a.html 10 MiB - 100 bytes, b.html 100 bytes, then 101"))
    return out


# ---------------------------------------------------------------- cases

# ---------------------------------------------------------------- MDX pages

MDX_PAGE = ("import Note from './note.js'\n"
            "export const meta = {title: 'mark'}\n"
            "\n"
            "<Note title=\"mark\">\n"
            "# One {props.name} two three\n"
            "</Note>\n"
            "\n"
            "<h1>Four five six seven</h1>\n"
            "\n"
            "<div data-velmora-ignore>\n"
            "mark {/* mark */}\n"
            "</div>\n")


def mdx_cases(runner):
    """MDX pages through both doors: statements, expressions, component tags
    and ignored elements are no page text; lower-case elements are HTML."""
    rules = settings_text({H1: 3, TERMS: ["mark", "two"]})
    page_violations = [over("", H1, 2, 4, 3), found("", "two")]

    def single(box):
        box.write("docs/Intro.MDX", MDX_PAGE)
        box.write_settings(rules)
        outcome = dict(report(page_violations), method=MARKDOWN_METHOD)
        expect_both(box, runner.native(box.path("docs/Intro.MDX")), outcome)

    def folder(box):
        box.write("site/a.mdx", MDX_PAGE)
        box.write("site/b.md", "mark\n")
        box.write("site/c.html", MARK_PAGE)
        box.write("site/node_modules/d.mdx", "mark\n")
        box.write_settings(rules)
        site = runner.native(box.path("site"))
        with_pages = [dict(v, file="a.mdx") for v in page_violations]
        with_pages += [found("b.md", "mark"), found("c.html", "mark")]
        expect_cli(box, [site, "--markdown"], dict(report(with_pages, files=3), method=MARKDOWN_METHOD))
        expect_cli(box, [site], report([found("c.html", "mark")]))

    def broken(box):
        box.write("site/sub/bad.mdx", "fine\n\ntext {open\n")
        box.write_settings(rules)
        expect_cli(box, [runner.native(box.path("site")), "--markdown"],
                   rel(runner, "sub/bad.mdx") + ":3:6: MDX expression is not closed")
        expect_both(box, runner.native(box.path("site/sub/bad.mdx")), "bad.mdx:3:6: MDX expression is not closed")

    out = []
    for name, body, text in (("single page", single, "check docs/Intro.MDX and the tool on it"),
                             ("folder with --markdown", folder, "check site --markdown; check site"),
                             ("not MDX", broken, "an expression never closed")):
        def run(body=body):
            with Sandbox(runner) as box:
                body(box)
        out.append(Case("check/mdx/%s" % name, run, input=text + "; page %r" % MDX_PAGE))
    return out


def cases(runner):
    out = []
    out.extend(argument_cases(runner))
    out.extend(unicode_argument_cases(runner))
    out.extend(tool_argument_cases(runner))
    out.extend(configuration_cases(runner))
    out.extend(scope_cases(runner))
    out.extend(discovery_cases(runner))
    out.extend(extraction_cases(runner))
    out.extend(limit_cases(runner))
    out.extend(term_cases(runner))
    out.extend(reading_cases(runner))
    out.extend(mdx_cases(runner))
    return out
