"""`check --format`: the two options in either order, the text, github and
sarif forms of a report (each violation at its line and column), the exit
statuses in every format, the GitHub step summary, the SARIF log checked by
the SARIF Multitool, and `--format json` giving the bytes of no option at all."""

import json
import os
import subprocess
import tempfile

from harness import Case, CaseFailure, Sandbox, expect_completed, expect_equal, expect_true, permission_bits_skip, \
    show, unprivileged
from cases_check import EXTRACTION, H1, NOT_CONFIGURED, PARA, TERM_ROWS, TERMS, settings_text

FORMAT_REQUIRED = b"--format requires json, text, github or sarif\n"
FORMATS = ("json", "text", "github", "sarif")
HERE = os.path.dirname(os.path.abspath(__file__))
SARIF_PROJECT = os.path.join(HERE, os.pardir, "sarif")

# The site of most cases: one page with an H1 over the limit of 3 and a
# blocked term on line 3, and a clean page.
INDEX = "<html><body>\n<h1>One two three four</h1>\n<p>Hello synergy</p>\n</body></html>\n"
VIOLATIONS = {H1: 3, TERMS: ["synergy"]}
H1_DETAIL = "H1 1 has 4 words, limit 3"
TERM_DETAIL = 'blocked term "synergy"'


def make_site(box, values):
    box.write("site/index.html", INDEX)
    box.write("site/blog/a.html", "<p>ok</p>")
    box.write_settings(settings_text(values))


def text_lines(runner):
    page = runner.join("site", "index.html")
    return ("%s:2:1: %s: %s\n%s:3:10: %s: %s\n2 violations in 1 of 2 pages\n"
            % (page, H1, H1_DETAIL, page, TERMS, TERM_DETAIL)).encode()


GITHUB_LINES = ("::error file=site/index.html,line=2,col=1,endLine=2,endColumn=4,title=%s::%s\n"
                "::error file=site/index.html,line=3,col=10,endLine=3,endColumn=16,title=%s::%s\n"
                "2 violations in 1 of 2 pages\n" % (H1, H1_DETAIL, TERMS, TERM_DETAIL)).encode()


def file_uri(runner, folder):
    """The absolute file: URI of a folder as the check writes it."""
    real = os.path.realpath(folder)
    if runner.windows:
        return "file:///Z:" + real + "/"
    return "file://" + real + "/"


def sarif_of(result):
    try:
        return json.loads(result.stdout.decode("utf-8"))
    except ValueError as error:
        raise CaseFailure("stdout is not JSON (%s): %s" % (error, show(result.stdout)))


def expect_sarif(log, results, notification=None, successful=True, base=None):
    """A SARIF log: one run of the tool with its three rules, the given
    results as (ruleId, uri, (startLine, startColumn, endLine, endColumn),
    message), and a tool execution notification when one is expected."""
    expect_equal("version", log.get("version"), "2.1.0")
    run = log["runs"][0]
    driver = run["tool"]["driver"]
    expect_equal("driver", (driver["name"], [rule["id"] for rule in driver["rules"]]),
                 ("velmora-settings", [H1, PARA, TERMS]))
    expect_equal("columnKind", run.get("columnKind"), "unicodeCodePoints")
    if base is not None:
        expect_equal("base URI", run.get("originalUriBaseIds"), {"CHECKROOT": {"uri": base}})
    got = []
    for result in run["results"]:
        location = result["locations"][0]["physicalLocation"]
        region = location["region"]
        expect_equal("level and base id", (result["level"], location["artifactLocation"].get("uriBaseId")),
                     ("error", "CHECKROOT"))
        got.append((result["ruleId"], location["artifactLocation"]["uri"],
                    (region["startLine"], region["startColumn"], region["endLine"], region["endColumn"]),
                    result["message"]["text"]))
    expect_equal("results", got, list(results))
    invocation = run["invocations"][0]
    expect_equal("executionSuccessful", invocation["executionSuccessful"], successful)
    notes = [note["message"]["text"] for note in invocation.get("toolExecutionNotifications", [])]
    expect_equal("notifications", notes, [notification] if notification else [])


SARIF_VIOLATIONS = [(H1, "index.html", (2, 1, 2, 5), H1_DETAIL), (TERMS, "index.html", (3, 10, 3, 17), TERM_DETAIL)]


# ---------------------------------------------------------------- arguments

def argument_cases(runner):
    """Usage errors and where the two options are recognised."""

    def report_is(kind):
        def check(box, result):
            expect_equal("status", result.status, 1)
            expect_equal("stderr", result.stderr, b"")
            if kind == "text":
                expect_equal("stdout", result.stdout, text_lines(runner))
            elif kind == "github":
                expect_equal("stdout", result.stdout, GITHUB_LINES)
            else:
                expect_true("a JSON report", result.stdout.startswith(b'{\n  "configured": true'), show(result.stdout))
        return check

    def usage(message):
        def check(box, result):
            expect_completed(result, status=2, stdout=b"", stderr=message)
        return check

    def failed(message):
        def check(box, result):
            expect_completed(result, status=2, stdout=b"", stderr=b"Settings check: " + message + b"\n")
        return check

    rows = [
        ("--format last", ["site", "--format"], usage(FORMAT_REQUIRED)),
        ("--format xml", ["site", "--format", "xml"], usage(FORMAT_REQUIRED)),
        ("--format in capitals", ["site", "--format", "TEXT"], usage(FORMAT_REQUIRED)),
        ("--format empty", ["site", "--format", ""], usage(FORMAT_REQUIRED)),
        ("--format last after --project", ["site", "--project", "proj", "--format"], usage(FORMAT_REQUIRED)),
        ("--format bad after --project", ["site", "--project", "proj", "--format", "yaml"],
         usage(FORMAT_REQUIRED)),
        ("--project last after --format", ["site", "--format", "text", "--project"],
         usage(b"--project requires a folder\n")),
        ("--format before a missing target", ["missing", "--format", "sarif", "--project"],
         usage(b"--project requires a folder\n")),
        ("--format text", ["site", "--format", "text"], report_is("text")),
        ("--project, then --format", ["site", "--project", "proj", "--format", "github"], report_is("github")),
        ("--format, then --project", ["site", "--format", "github", "--project", "proj"], report_is("github")),
        ("a second --format is refused", ["site", "--format", "text", "--format", "github"],
         usage(b"--format can be given only once\n")),
        ("--format=text is ignored", ["site", "--format=text"], report_is("json")),
        ("--Format is ignored", ["site", "--Format", "text"], report_is("json")),
        ("a word before --format ends the options", ["site", "extra", "--format", "text"], report_is("json")),
        ("arguments after both options", ["site", "--format", "text", "--project", "proj", "x", "--format"],
         report_is("text")),
        ("--format as the target", ["--format", "text"], failed(b"HTML path not found")),
        ("--format as the project folder", ["site", "--project", "--format", "text"],
         failed(b"Project folder not found")),
    ]
    out = []
    for name, operands, check in rows:
        def body(operands=operands, check=check):
            with Sandbox(runner) as box:
                make_site(box, VIOLATIONS)
                box.mkdir("proj")
                check(box, box.run(["check"] + operands))
        out.append(Case("check/format/arguments/%s" % name, body,
                        input="global H1 3, terms [synergy]; <box>/site; cwd <box>; check %s" % operands))
    return out


# ---------------------------------------------------------------- statuses in every format

def status_cases(runner):
    """Passed, violations, nothing configured and a failure, in each format."""
    outcomes = {
        "passed": ({H1: 10}, "site", 0),
        "violations": (VIOLATIONS, "site", 1),
        "not configured": ({}, "site", 2),
        "failure": (VIOLATIONS, "missing", 2),
    }
    failure_text = "Settings check: HTML path not found"

    def expected(kind, outcome, box):
        """(stdout, stderr) or a checker of the SARIF log."""
        if outcome == "failure":
            stderr = (failure_text + "\n").encode()
            if kind == "sarif":
                return lambda log: expect_sarif(log, [], failure_text, successful=False), stderr
            return {"text": b"", "github": ("::error::" + failure_text + "\n").encode()}[kind], stderr
        if kind == "sarif":
            base = file_uri(runner, box.path("site"))
            results = SARIF_VIOLATIONS if outcome == "violations" else []
            note = NOT_CONFIGURED if outcome == "not configured" else None
            return lambda log: expect_sarif(log, results, note, base=base), b""
        if outcome == "passed":
            return b"Every page passed: 2 pages checked\n", b""
        if outcome == "not configured":
            return {"text": (NOT_CONFIGURED + "\n").encode(),
                    "github": ("::error::" + NOT_CONFIGURED + "\n").encode()}[kind], b""
        return {"text": text_lines(runner), "github": GITHUB_LINES}[kind], b""

    out = []
    for kind in ("text", "github", "sarif"):
        for outcome, (values, target, status) in outcomes.items():
            def body(kind=kind, outcome=outcome, values=values, target=target, status=status):
                with Sandbox(runner) as box:
                    make_site(box, values)
                    result = box.run(["check", target, "--format", kind])
                    stdout, stderr = expected(kind, outcome, box)
                    if callable(stdout):
                        expect_completed(result, status=status, stderr=stderr)
                        stdout(sarif_of(result))
                    else:
                        expect_completed(result, status=status, stdout=stdout, stderr=stderr)
            out.append(Case("check/format/status/%s/%s" % (kind, outcome), body,
                            input="settings %s; check %s --format %s" % (values, target, kind)))
    return out


def page_target_cases(runner):
    """A page as the target: text shows the path as typed, SARIF the page's
    name relative to its folder."""

    def body():
        with Sandbox(runner) as box:
            make_site(box, VIOLATIONS)
            page = runner.join("site", "index.html")
            text = box.run(["check", page, "--format", "text"])
            expect_completed(text, status=1, stderr=b"",
                             stdout=("%s:2:1: %s: %s\n%s:3:10: %s: %s\n2 violations in 1 of 1 page\n"
                                     % (page, H1, H1_DETAIL, page, TERMS, TERM_DETAIL)).encode())
            sarif = box.run(["check", page, "--format", "sarif"])
            expect_completed(sarif, status=1, stderr=b"")
            expect_sarif(sarif_of(sarif), SARIF_VIOLATIONS, base=file_uri(runner, box.path("site")))
    return [Case("check/format/a page as the target", body, input="check site/index.html --format text|sarif")]


# ---------------------------------------------------------------- failures of one page

def page_failure_cases(runner):
    """A failure tied to one page (not UTF-8, unreadable) names the page in
    the formats that show places; standard error and the default report stay
    as they are."""
    message = "Settings check: HTML must be UTF-8"

    def expect_named(box, target, page, slash_page, uri):
        text = box.run(["check", target, "--format", "text"])
        expect_completed(text, status=2, stdout=("%s: %s\n" % (page, message)).encode(),
                         stderr=(message + "\n").encode())
        github = box.run(["check", target, "--format", "github"])
        expect_completed(github, status=2, stdout=("::error file=%s::%s\n" % (slash_page, message)).encode(),
                         stderr=(message + "\n").encode())
        sarif = box.run(["check", target, "--format", "sarif"])
        expect_completed(sarif, status=2, stderr=(message + "\n").encode())
        run = sarif_of(sarif)["runs"][0]
        expect_equal("results", run["results"], [])
        expect_equal("base URI", run["originalUriBaseIds"], {"CHECKROOT": {"uri": file_uri(runner, box.path("site"))}})
        expect_equal("invocation", run["invocations"], [{"executionSuccessful": False, "toolExecutionNotifications": [
            {"level": "error", "message": {"text": message}, "locations": [
                {"physicalLocation": {"artifactLocation": {"uri": uri, "uriBaseId": "CHECKROOT"}}}]}]}])
        for options in ([], ["--format", "json"]):
            expect_completed(box.run(["check", target] + options), status=2, stdout=b"",
                             stderr=(message + "\n").encode())
        return sarif.stdout

    def not_utf8():
        with Sandbox(runner) as box:
            make_site(box, VIOLATIONS)
            box.write("site/blog/bad page.html", b"<p>caf\xe9</p>")
            in_folder = expect_named(box, "site", runner.join("site", "blog", "bad page.html"),
                                     "site/blog/bad page.html", "blog/bad%20page.html")
            page = runner.join("site", "blog", "bad page.html")
            box.write("site/bad.html", b"<p>caf\xe9</p>")
            alone = expect_named(box, runner.join("site", "bad.html"), runner.join("site", "bad.html"),
                                 "site/bad.html", "bad.html")
            # A failure of no one page keeps its plain forms.
            expect_completed(box.run(["check", "missing", "--format", "text"]), status=2, stdout=b"",
                             stderr=b"Settings check: HTML path not found\n")
        errors = validation_errors({"in-folder.sarif": in_folder, "alone.sarif": alone})
        expect_equal("Multitool errors (%s)" % page, errors, {"in-folder.sarif": [], "alone.sarif": []})

    def unreadable():
        with Sandbox(runner) as box:
            make_site(box, VIOLATIONS)
            os.chmod(box.path("site", "blog", "a.html"), 0)
            with unprivileged(box) as spawner:
                denied = "Settings check: Permission denied (os error 13)"
                result = spawner.run(["check", box.path("site"), "--format", "text"], env_extra=box.env,
                                     cwd=box.root)
                expect_completed(result, status=2, stderr=(denied + "\n").encode(),
                                 stdout=("%s: %s\n" % (os.path.join(box.path("site"), "blog", "a.html"),
                                                        denied)).encode())
                result = spawner.run(["check", box.path("site"), "--format", "github"], env_extra=box.env,
                                     cwd=box.root)
                expect_completed(result, status=2, stderr=(denied + "\n").encode(),
                                 stdout=("::error file=%s/blog/a.html::%s\n" % (
                                     github_property(box.path("site")), denied)).encode())

    return [
        Case("check/format/a page that is not UTF-8 is named", not_utf8,
             input="site/blog/bad page.html and site/bad.html hold byte E9; --format text|github|sarif|json"),
        Case("check/format/an unreadable page is named", unreadable, input="site/blog/a.html mode 000",
             skip=permission_bits_skip(runner)),
    ]


def github_property(text):
    return text.replace("%", "%25").replace(":", "%3A").replace(",", "%2C")


# ---------------------------------------------------------------- github escaping

def unescape(text, property_value):
    pairs = [("%0D", "\r"), ("%0A", "\n")]
    if property_value:
        pairs += [("%3A", ":"), ("%2C", ",")]
    for escaped, plain in pairs + [("%25", "%")]:
        text = text.replace(escaped, plain)
    return text


def parse_github_line(line):
    """(properties, message) of one `::error ...::message` line."""
    expect_true("a workflow command", line.startswith("::error"), line)
    head, separator, message = line[len("::error"):].partition("::")
    expect_true("the message separator", separator == "::", line)
    properties = {}
    for item in head.strip().split(","):
        key, _, value = item.partition("=")
        properties[key] = unescape(value, True)
    return properties, unescape(message, False)


def escaping_cases(runner):
    """File names and terms with the characters that workflow commands
    escape: they come back unchanged when the lines are parsed. Windows file
    names cannot hold ":" or a line break, so that build gets only "%" and ","."""
    names = ["100% sure, yes.html"]
    if not runner.windows:
        names += ["a:b,c.html", "line\nbreak.html", "cr\rhere.html"]
    terms = ["50%", "c:d", "x,y"]

    def body():
        with Sandbox(runner) as box:
            for name in names:
                box.write(os.path.join("site", name), "<p>ok</p>\n<p>about 50% c:d, x,y</p>")
            box.write_settings(settings_text({TERMS: terms}))
            result = box.run(["check", "site", "--format", "github"])
            expect_equal("status and stderr", (result.status, result.stderr), (1, b""))
            lines = result.stdout.decode("utf-8").split("\n")
            pages = "%d of %d page%s" % (len(names), len(names), "" if len(names) == 1 else "s")
            expect_equal("last lines", lines[-2:], ["%d violations in %s" % (3 * len(names), pages), ""])
            got = []
            for line in lines[:-2]:
                properties, message = parse_github_line(line)
                got.append((properties["file"], properties["line"], properties["title"], message))
            expected = []
            for name in sorted(names, key=lambda n: n.encode()):
                for term in terms:
                    expected.append(("site/" + name, "2", TERMS, 'blocked term "%s"' % term))
            expect_equal("parsed lines", sorted(got), sorted(expected))
    return [Case("check/format/github escaping round trip", body,
                 input="pages named %r, terms %r; check site --format github" % (names, terms))]


# ---------------------------------------------------------------- step summary

def summary_cases(runner):
    """GITHUB_STEP_SUMMARY: appended to when it names a file; a folder or a
    file that cannot be written is reported and changes nothing else."""

    def run(box, summary):
        env = dict(box.env, GITHUB_STEP_SUMMARY=runner.native(summary))
        return box.run(["check", "site", "--format", "github"], env_extra=env)

    def appended():
        with Sandbox(runner) as box:
            make_site(box, VIOLATIONS)
            summary = box.write("summary.md", "earlier step\n")
            expect_completed(run(box, summary), status=1, stdout=GITHUB_LINES, stderr=b"")
            expect_equal("summary", box.read("summary.md").decode("utf-8"),
                         "earlier step\n### Copy check\n\n2 violations in 1 of 2 pages\n\n"
                         "| File | Line | Rule | Detail |\n|---|---|---|---|\n"
                         "| site/index.html | 2 | website.maxH1Words | H1 1 has 4 words, limit 3 |\n"
                         "| site/index.html | 3 | writing.blockedTerms | blocked term \"synergy\" |\n\n")

    def created():
        with Sandbox(runner) as box:
            make_site(box, {H1: 10})
            expect_completed(run(box, box.path("new.md")), status=0, stderr=b"")
            expect_equal("summary", box.read("new.md"),
                         b"### Copy check\n\nEvery page passed: 2 pages checked\n\n")

    def folder():
        with Sandbox(runner) as box:
            make_site(box, VIOLATIONS)
            box.mkdir("summary")
            result = run(box, box.path("summary"))
            expect_completed(result, status=1, stdout=GITHUB_LINES)
            tail = runner.os_error(21, 5).encode() + b"\n"
            expect_true("stderr names the summary", result.stderr.startswith(b"Step summary not written: ")
                        and result.stderr.endswith(tail) and result.stderr.count(b"\n") == 1, show(result.stderr))
            expect_equal("folder", os.listdir(box.path("summary")), [])

    def read_only():
        with Sandbox(runner) as box:
            make_site(box, VIOLATIONS)
            summary = box.write("summary.md", "earlier step\n")
            os.chmod(summary, 0o444)
            result = run(box, summary)
            expect_completed(result, status=1, stdout=GITHUB_LINES,
                             stderr=("Step summary not written: Could not save %s: Permission denied (os error 13)\n"
                                     % runner.native(summary)).encode())
            expect_equal("summary", box.read("summary.md"), b"earlier step\n")

    def no_folder():
        with Sandbox(runner) as box:
            make_site(box, VIOLATIONS)
            result = run(box, box.path("missing", "summary.md"))
            expect_completed(result, status=1, stdout=GITHUB_LINES)
            tail = runner.os_error(2, 3).encode() + b"\n"
            expect_true("stderr says why", result.stderr.startswith(b"Step summary not written: ")
                        and result.stderr.endswith(tail), show(result.stderr))
            expect_true("no folder made", not os.path.exists(box.path("missing")), "")

    def failure():
        with Sandbox(runner) as box:
            make_site(box, VIOLATIONS)
            env = dict(box.env, GITHUB_STEP_SUMMARY=runner.native(box.path("s.md")))
            result = box.run(["check", "missing", "--format", "github"], env_extra=env)
            expect_completed(result, status=2, stdout=b"::error::Settings check: HTML path not found\n",
                             stderr=b"Settings check: HTML path not found\n")
            expect_equal("summary", box.read("s.md"), b"### Copy check\n\nSettings check: HTML path not found\n\n")

    read_only_skip = ("a read-only destination is replaced under Wine (Windows refuses it)"
                      if runner.windows else None)
    return [
        Case("check/format/step summary/appended", appended, input="summary.md holds a line"),
        Case("check/format/step summary/created", created, input="GITHUB_STEP_SUMMARY names a new file"),
        Case("check/format/step summary/a folder", folder, input="GITHUB_STEP_SUMMARY names a folder"),
        Case("check/format/step summary/in a missing folder", no_folder,
             input="GITHUB_STEP_SUMMARY names <box>/missing/summary.md"),
        Case("check/format/step summary/a read-only file", read_only, input="summary.md mode 0444",
             skip=read_only_skip),
        Case("check/format/step summary/a failed check", failure, input="check missing --format github"),
    ]


# ---------------------------------------------------------------- json is the default

def expect_default_bytes(runner, options):
    """Every page of the site tables, with both limits and with the table's
    terms: `check site` followed by `options` gives the bytes and the status
    of `check site` alone."""
    rows = [(name, page, {H1: 0, PARA: 0}) for name, page, _ in EXTRACTION]
    rows += [(name, page, {TERMS: terms}) for name, terms, page, _ in TERM_ROWS]
    for name, page, values in rows:
        with Sandbox(runner) as box:
            box.write("site/page.html", page)
            box.write_settings(settings_text(values))
            default = box.run(["check", "site"])
            chosen = box.run(["check", "site"] + options)
            expect_true("a report (%s)" % name, default.stdout.startswith(b"{\n"), show(default.stdout))
            expect_equal("%s = default (%s)" % (" ".join(options), name),
                         (chosen.status, chosen.stdout, chosen.stderr),
                         (default.status, default.stdout, default.stderr))


def json_identity_cases(runner):
    """`--format json` gives the bytes and the status of no option."""
    return [Case("check/format/json is the default report", lambda: expect_default_bytes(runner, ["--format", "json"]),
                 input="every page of EXTRACTION and TERM_ROWS")]


# ---------------------------------------------------------------- SARIF validation

def multitool():
    """The SARIF Multitool installed by `npm ci` in tests/sarif."""
    try:
        found = subprocess.run(["node", "-p", "require('@microsoft/sarif-multitool')"], cwd=SARIF_PROJECT,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    except OSError as error:
        raise CaseFailure("node is needed to find the SARIF Multitool: %s" % error)
    path = found.stdout.decode().strip()
    if found.returncode != 0 or not os.path.isfile(path):
        raise CaseFailure("the SARIF Multitool is not installed: run `npm ci` in tests/sarif (%s)"
                          % show(found.stderr))
    return path


def validation_errors(logs):
    """{file name: [error texts]} for SARIF logs checked by the Multitool's
    `validate`. Its exit status says nothing about the logs, so its own output
    log is read: every result of level error is a fault of the file named in
    its location."""
    tool = multitool()
    with tempfile.TemporaryDirectory(prefix="vs-sarif-") as folder:
        paths = []
        for name, data in logs.items():
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "wb") as handle:
                handle.write(data)
        output = os.path.join(folder, "validation.out")
        completed = subprocess.run([tool, "validate", "--log", "ForceOverwrite", "-o", output] + paths,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        if not os.path.isfile(output):
            raise CaseFailure("the Multitool wrote no log (status %d): %s %s"
                              % (completed.returncode, show(completed.stdout), show(completed.stderr)))
        with open(output, "rb") as handle:
            validation = json.load(handle)
    errors = {name: [] for name in logs}
    run = validation["runs"][0]
    for result in run.get("results", []):
        if result.get("level") != "error":
            continue
        uri = result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
        name = uri.rsplit("/", 1)[-1]
        errors.setdefault(name, []).append("%s %s" % (result["ruleId"], result["message"]))
    for invocation in run.get("invocations", []):
        if not invocation.get("executionSuccessful", True):
            raise CaseFailure("the Multitool did not finish: %s" % show(json.dumps(invocation)))
    return errors


def sarif_validation_cases(runner):
    """The logs of every outcome, and of pages with names that need
    percent-encoding, pass the Multitool; a log broken on purpose does not,
    which shows that its verdict is read."""

    def body():
        logs = {}
        with Sandbox(runner) as box:
            make_site(box, VIOLATIONS)
            box.write("odd site/a b%#[].html", "<h1>One two three four five</h1>")
            runs = {
                "violations.sarif": ["check", "site", "--format", "sarif"],
                "page.sarif": ["check", runner.join("site", "index.html"), "--format", "sarif"],
                "odd-names.sarif": ["check", "odd site", "--format", "sarif"],
                "failure.sarif": ["check", "missing", "--format", "sarif"],
            }
            for name, args in runs.items():
                logs[name] = box.run(args).stdout
            box.write_settings(settings_text({H1: 10}))
            logs["passed.sarif"] = box.run(["check", "site", "--format", "sarif"]).stdout
            box.write_settings(settings_text({}))
            logs["not-configured.sarif"] = box.run(["check", "site", "--format", "sarif"]).stdout
        odd = sarif_of(type("R", (), {"stdout": logs["odd-names.sarif"]}))
        uri = odd["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
        expect_equal("percent-encoded page", uri, "a%20b%25%23%5B%5D.html")
        expect_true("percent-encoded base", odd["runs"][0]["originalUriBaseIds"]["CHECKROOT"]["uri"]
                    .endswith("/odd%20site/"), show(json.dumps(odd["runs"][0]["originalUriBaseIds"])))
        broken = json.loads(logs["violations.sarif"].decode())
        result = broken["runs"][0]["results"][0]
        del result["message"]
        result["locations"][0]["physicalLocation"]["region"]["startLine"] = 0
        logs["broken.sarif"] = json.dumps(broken).encode()
        errors = validation_errors(logs)
        expect_true("the broken log is refused", len(errors.pop("broken.sarif")) >= 2, "")
        expect_equal("errors in the check's logs", errors, {name: [] for name in errors})
    return [Case("check/format/sarif logs pass the SARIF Multitool", body,
                 input="sarif logs of violations, a page, odd names, a failure, a pass, nothing configured; "
                       "and one broken on purpose")]


# Markdown pages: an H1 and a term after a character reference in a page
# checked alone, and in a folder a paragraph of a nested list and a term in a
# nested list after a reference. Each result names the .md source at the
# place the text stands there.
MARKDOWN_GUIDE = "# One two three four\n\nHello &amp; synergy\n"
MARKDOWN_LOOSE = "1. first\n\n   - one two three four five\n\n   - b\n"
MARKDOWN_NESTED = "- top\n  - nested &copy; synergy item\n"
PARA_DETAIL = "Paragraph 2 has 5 words, limit 4"


def markdown_sarif_cases(runner):
    """SARIF of Markdown pages: results at their place in the .md source, and
    logs that pass the Multitool; a Markdown log broken on purpose does not."""

    def body():
        with Sandbox(runner) as box:
            box.write_settings(settings_text({H1: 3, PARA: 4, TERMS: ["synergy"]}))
            box.write("guide/guide.md", MARKDOWN_GUIDE)
            box.write("docs/loose.md", MARKDOWN_LOOSE)
            box.write("docs/nested/nested.md", MARKDOWN_NESTED)
            box.write("docs/notes.txt", "synergy")
            page = box.run(["check", runner.join("guide", "guide.md"), "--format", "sarif"])
            expect_completed(page, status=1, stderr=b"")
            expect_sarif(sarif_of(page), [(H1, "guide.md", (1, 1, 1, 21), H1_DETAIL),
                                          (TERMS, "guide.md", (3, 13, 3, 20), TERM_DETAIL)],
                         base=file_uri(runner, box.path("guide")))
            folder = box.run(["check", "docs", "--markdown", "--format", "sarif"])
            expect_completed(folder, status=1, stderr=b"")
            expect_sarif(sarif_of(folder), [(PARA, "loose.md", (3, 6, 3, 29), PARA_DETAIL),
                                            (TERMS, "nested/nested.md", (2, 19, 2, 26), TERM_DETAIL)],
                         base=file_uri(runner, box.path("docs")))
            # An MDX page that cannot be read fails the check at its place:
            # github's line and the SARIF notification carry it, text keeps
            # the message on standard error alone.
            box.write("mdx/deep/page.mdx", "# Hi\n\nText {open\n")
            message = ("Settings check: %s:3:6: MDX expression is not closed\n"
                       % runner.join("deep", "page.mdx")).encode()
            text = box.run(["check", "mdx", "--markdown", "--format", "text"])
            expect_completed(text, status=2, stdout=b"", stderr=message)
            github = box.run(["check", "mdx", "--markdown", "--format", "github"])
            expect_completed(github, status=2, stderr=message,
                             stdout=b"::error file=mdx/deep/page.mdx,line=3,col=6::" + message)
            unreadable = box.run(["check", "mdx", "--markdown", "--format", "sarif"])
            expect_completed(unreadable, status=2, stderr=message)
            expect_equal("MDX failure", sarif_of(unreadable)["runs"][0]["invocations"], [
                {"executionSuccessful": False, "toolExecutionNotifications": [
                    {"level": "error", "message": {"text": message.decode().rstrip("\n")}, "locations": [
                        {"physicalLocation": {"artifactLocation": {"uri": "deep/page.mdx", "uriBaseId": "CHECKROOT"},
                                              "region": {"startColumn": 6, "startLine": 3}}}]}]}])
        broken = sarif_of(folder)
        region = broken["runs"][0]["results"][1]["locations"][0]["physicalLocation"]["region"]
        region["startColumn"] = 0
        region["endLine"] = 1
        errors = validation_errors({"page.sarif": page.stdout, "folder.sarif": folder.stdout,
                                    "unreadable.sarif": unreadable.stdout,
                                    "broken.sarif": json.dumps(broken).encode()})
        expect_true("the broken log is refused", len(errors.pop("broken.sarif")) >= 1, "")
        expect_equal("errors in the check's logs", errors,
                     {"page.sarif": [], "folder.sarif": [], "unreadable.sarif": []})
    return [Case("check/format/sarif of Markdown pages", body,
                 input="guide/guide.md alone; docs --markdown with a nested list; an MDX page with an "
                       "unclosed expression; Multitool on all and on one broken on purpose")]


def cases(runner):
    out = []
    out.extend(argument_cases(runner))
    out.extend(status_cases(runner))
    out.extend(page_target_cases(runner))
    out.extend(page_failure_cases(runner))
    out.extend(escaping_cases(runner))
    out.extend(summary_cases(runner))
    out.extend(json_identity_cases(runner))
    out.extend(sarif_validation_cases(runner))
    out.extend(markdown_sarif_cases(runner))
    return out
