"""`check` on a site that already has violations: `--exclude` globs,
`--max-pages` and `--max-mib`, a baseline written with `--write-baseline`
and applied with `--baseline` in every format, violations listed by file,
line and column, SARIF partial fingerprints and baseline states (checked by
the SARIF Multitool), and the bytes of a check without these options."""

import json
import os
import re

from harness import Case, Sandbox, expect_completed, expect_equal, expect_true, permission_bits_skip, pretty, \
    unprivileged
from cases_check import H1, MIB, NOT_CONFIGURED, TERMS, UNCONFIGURED, found, over, report, settings_text
from cases_format import expect_default_bytes, file_uri, sarif_of, validation_errors

PAGES_NEEDED = b"--max-pages requires a whole number 1\xe2\x80\x931000000\n"
MIB_NEEDED = b"--max-mib requires a whole number 1\xe2\x80\x931048576\n"
TOGETHER = b"--baseline and --write-baseline cannot be used together\n"

# The site of most cases. index.html has its blocked term on line 2 and its
# long H1 on line 3, so the report (H1 first) and the listing (by line)
# differ in order.
INDEX = "<html><body>\n<p>Hello synergy</p>\n<h1>One two three four</h1>\n</body></html>\n"
BLOG = "<h1>Alpha beta gamma delta</h1>\n"
API = "<p>synergy inside</p>\n"
VALUES = {H1: 3, TERMS: ["synergy"]}


def make_site(box, values=VALUES):
    box.write("site/index.html", INDEX)
    box.write("site/blog/a.html", BLOG)
    box.write("site/api/ref.html", API)
    box.write_settings(settings_text(values))


def fnv1a(data):
    """The 64-bit FNV-1a hash of bytes as 16 lower-case hex digits."""
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % value


def limit_entry(file, rule, visible_text):
    return {"file": file, "fingerprint": fnv1a(visible_text.encode("utf-8")), "rule": rule}


def term_entry(file, term):
    return {"file": file, "rule": TERMS, "term": term}


def baseline_file(entries):
    """The file's bytes: entries sorted by file, rule, term, fingerprint."""
    ordered = sorted(entries, key=lambda e: tuple(e.get(k, "").encode() for k in ("file", "rule", "term",
                                                                                 "fingerprint")))
    return (pretty({"entries": ordered, "version": 1}) + "\n").encode("utf-8")


def site_violations(runner):
    """The site's report order: api/ref.html, blog/a.html, index.html (H1, then term)."""
    def rel(path):
        return path.replace("/", "\\") if runner.windows else path
    return [found(rel("api/ref.html"), "synergy"), over(rel("blog/a.html"), H1, 1, 4, 3),
            over("index.html", H1, 1, 4, 3), found("index.html", "synergy")]


SITE_ENTRIES = [term_entry("api/ref.html", "synergy"), limit_entry("blog/a.html", H1, "Alpha beta gamma delta"),
                limit_entry("index.html", H1, "One two three four"), term_entry("index.html", "synergy")]


def pretty_bytes(value):
    return (pretty(value) + "\n").encode("utf-8")


def status_of(value):
    return 2 if not value["configured"] else (0 if value["passed"] else 1)


# ---------------------------------------------------------------- arguments

def argument_cases(runner):
    """Usage errors of the new options, and where options are recognised."""

    def usage(message):
        def check(box, result):
            expect_completed(result, status=2, stdout=b"", stderr=message)
        return check

    def json_report(violations, files):
        def check(box, result):
            value = report(violations, files=files)
            expect_completed(result, status=status_of(value), stdout=pretty_bytes(value), stderr=b"")
        return check

    def text_lines(lines):
        def check(box, result):
            expect_completed(result, status=1, stdout="".join(line + "\n" for line in lines).encode(), stderr=b"")
        return check

    def failed(message):
        return usage(("Settings check: %s\n" % message).encode())

    all_violations = site_violations(runner)
    index_page = runner.join("site", "index.html")
    rows = [
        ("--exclude last", ["site", "--exclude"], usage(b"--exclude requires a glob\n")),
        ("--exclude last after --format", ["site", "--format", "text", "--exclude"],
         usage(b"--exclude requires a glob\n")),
        ("--max-pages last", ["site", "--max-pages"], usage(PAGES_NEEDED)),
        ("--max-mib last", ["site", "--max-mib"], usage(MIB_NEEDED)),
        ("--baseline last", ["site", "--baseline"], usage(b"--baseline requires a file\n")),
        ("--write-baseline last", ["site", "--write-baseline"], usage(b"--write-baseline requires a file\n")),
        ("both baseline options", ["site", "--baseline", "b.json", "--write-baseline", "c.json"], usage(TOGETHER)),
        ("both baseline options apart", ["site", "--write-baseline", "c.json", "--format", "text", "--baseline",
                                         "b.json"], usage(TOGETHER)),
        ("a usage error before a missing target", ["missing", "--project", "proj", "--max-mib", "x"],
         usage(MIB_NEEDED)),
        ("--exclude before a missing target", ["missing", "--exclude", "x"], failed("HTML path not found")),
        ("options in any order", ["site", "--exclude", "api/**", "--format", "text", "--exclude", "blog",
                                  "--max-mib", "10", "--project", "proj", "--max-pages", "500"],
         text_lines(["%s:2:10: %s: blocked term \"synergy\"" % (index_page, TERMS),
                     "%s:3:1: %s: H1 1 has 4 words, limit 3" % (index_page, H1),
                     "2 violations in 1 of 1 page"])),
        # A once-only option given twice is refused, whatever comes after it;
        # a second --project ends the options as any other argument does.
        ("--baseline twice", ["site", "--baseline", "b.json", "--baseline", "b.json", "--format", "text"],
         usage(b"--baseline can be given only once\n")),
        ("--write-baseline twice", ["site", "--write-baseline", "b.json", "--write-baseline", "c.json"],
         usage(b"--write-baseline can be given only once\n")),
        ("--format twice", ["site", "--format", "text", "--exclude", "api", "--format", "text"],
         usage(b"--format can be given only once\n")),
        ("--max-pages twice", ["site", "--max-pages", "3", "--max-pages", "1"],
         usage(b"--max-pages can be given only once\n")),
        ("--max-mib twice", ["site", "--max-mib", "10", "--max-mib", "10"], usage(b"--max-mib can be given only once\n")),
        ("--format twice, the second without a value", ["site", "--format", "json", "--format"],
         usage(b"--format can be given only once\n")),
        ("a second --project ends the options", ["site", "--exclude", "api/**", "--format", "text", "--exclude",
                                                  "blog", "--project", "proj", "--project", "missing", "--format",
                                                  "json", "--baseline", "b.json"],
         text_lines(["%s:2:10: %s: blocked term \"synergy\"" % (index_page, TERMS),
                     "%s:3:1: %s: H1 1 has 4 words, limit 3" % (index_page, H1),
                     "2 violations in 1 of 1 page"])),
        ("--exclude=api is ignored", ["site", "--exclude=api"], json_report(all_violations, 3)),
        ("--EXCLUDE is ignored", ["site", "--EXCLUDE", "api"], json_report(all_violations, 3)),
        ("a word before --exclude ends the options", ["site", "extra", "--exclude", "api"],
         json_report(all_violations, 3)),
        ("a glob that matches nothing", ["site", "--exclude", "no/such/**", "--exclude", ""],
         json_report(all_violations, 3)),
    ]
    for value in ("0", "-1", "+3", "1.5", "", " 3", "3 ", "1000001", "99999999999999999999999", "three"):
        rows.append(("--max-pages %r" % value, ["site", "--max-pages", value], usage(PAGES_NEEDED)))
    for value in ("0", "1048577", "0x10", "1e3"):
        rows.append(("--max-mib %r" % value, ["site", "--max-mib", value], usage(MIB_NEEDED)))
    rows.append(("--max-pages 1000000 and --max-mib 1048576", ["site", "--max-pages", "1000000", "--max-mib",
                                                              "1048576"], json_report(all_violations, 3)))
    rows.append(("leading zeros", ["site", "--max-pages", "0003"], json_report(all_violations, 3)))
    out = []
    for name, operands, check in rows:
        def body(operands=operands, check=check):
            with Sandbox(runner) as box:
                make_site(box)
                box.mkdir("proj")
                check(box, box.run(["check"] + operands))
                expect_equal("files made", [f for f in box.files() if f.endswith(".json") and "data" not in f], [])
        out.append(Case("check/gate/arguments/%s" % name, body,
                        input="global H1 3, terms [synergy]; <box>/site; check %s" % operands))

    def not_unicode():
        with Sandbox(runner) as box:
            make_site(box)
            for operands in (["site", "--exclude", b"a\xff"], ["site", "--baseline", b"b\xff.json"],
                             ["site", "--write-baseline", b"b\xff.json"]):
                expect_completed(box.run(["check"] + operands), status=2, stdout=b"",
                                 stderr=b"Argument is not valid Unicode text\n")
            expect_completed(box.run(["check", "site", "--exclude", b"a\xff", "--max-pages", "0"]), status=2,
                             stdout=b"", stderr=PAGES_NEEDED)
    out.append(Case("check/gate/arguments/values that are not UTF-8", not_unicode,
                    input="check site --exclude a\\xff (and --baseline, --write-baseline)",
                    skip="Wine turns bytes that are not UTF-8 into U+FFFD" if runner.windows else None))
    return out


# ---------------------------------------------------------------- exclusion

def exclude_cases(runner):
    """What --exclude leaves out, shown by the reports."""

    def rel(path):
        return path.replace("/", "\\") if runner.windows else path

    api, blog, index_h1, index_term = site_violations(runner)
    ignore_case = runner.windows
    rows = [
        ("a folder", ["api"], report([blog, index_h1, index_term], files=2)),
        ("a folder's pages", ["api/**"], report([blog, index_h1, index_term], files=2)),
        ("a folder's pages after ./", ["./api/**"], report([blog, index_h1, index_term], files=2)),
        ("a page after ./", ["./blog/a.html"], report([api, index_h1, index_term], files=2)),
        ("a name in any folder", ["**/a.html"], report([api, index_h1, index_term], files=2)),
        ("pages at the top only", ["*.html"], report([api, blog], files=2)),
        ("two globs", ["api", "blog/*"], report([index_h1, index_term], files=1)),
        ("every page", ["**"], "No static HTML files found"),
        ("letter case as the platform compares names", ["API", "Blog/**"],
         report([index_h1, index_term], files=1) if ignore_case else report([api, blog, index_h1, index_term], 3)),
    ]
    out = []
    for name, globs, outcome in rows:
        def body(globs=globs, outcome=outcome):
            with Sandbox(runner) as box:
                make_site(box)
                operands = ["site"]
                for glob in globs:
                    operands += ["--exclude", glob]
                result = box.run(["check"] + operands)
                if isinstance(outcome, dict):
                    expect_completed(result, status=status_of(outcome), stdout=pretty_bytes(outcome), stderr=b"")
                else:
                    expect_completed(result, status=2, stdout=b"", stderr=("Settings check: %s\n" % outcome).encode())
        out.append(Case("check/gate/exclude/%s" % name, body, input="site of api, blog, index; --exclude %s" % globs))

    def single_page():
        with Sandbox(runner) as box:
            make_site(box)
            page = runner.join("site", "index.html")
            expect_completed(box.run(["check", page, "--exclude", "index.html"]), status=2, stdout=b"",
                             stderr=b"Settings check: No static HTML files found\n")
            expect_completed(box.run(["check", page, "--exclude", "site/index.html"]), status=1,
                             stdout=pretty_bytes(report([over("", H1, 1, 4, 3), found("", "synergy")]))
                             , stderr=b"")
    out.append(Case("check/gate/exclude/a page as the target is matched by its name", single_page,
                    input="check site/index.html --exclude index.html | site/index.html"))

    def unreadable_excluded():
        with Sandbox(runner) as box:
            make_site(box)
            box.write("site/private/locked/b.html", INDEX)
            os.chmod(box.path("site", "private", "locked"), 0)
            with unprivileged(box) as spawner:
                api_, blog_, index_h1_, index_term_ = site_violations(runner)
                result = spawner.run(["check", box.path("site"), "--exclude", "private/locked"], env_extra=box.env,
                                     cwd=box.root)
                expect_completed(result, status=1, stderr=b"",
                                 stdout=pretty_bytes(report([api_, blog_, index_h1_, index_term_], files=3)))
                result = spawner.run(["check", box.path("site")], env_extra=box.env, cwd=box.root)
                expect_completed(result, status=2, stdout=b"", stderr=b"Settings check: Permission denied (os error 13)\n")
    out.append(Case("check/gate/exclude/an excluded folder is never opened", unreadable_excluded,
                    input="site/private/locked mode 000; --exclude private/locked",
                    skip=permission_bits_skip(runner)))

    def excluded_do_not_count():
        with Sandbox(runner) as box:
            for n in range(500):
                box.write("site/d%d/p%03d.html" % (n % 5, n), "<p>x</p>")
            box.write("site/old/a.html", "<p>x</p>")
            box.write("site/old/big.html", b"<p>x</p>" + b" " * (11 * MIB))
            box.write_settings(settings_text({H1: 5}))
            expect_completed(box.run(["check", "site"]), status=2, stdout=b"",
                             stderr=b"Settings check: More than 500 HTML files\n")
            expect_completed(box.run(["check", "site", "--exclude", "old"]), status=0,
                             stdout=pretty_bytes(report(files=500)), stderr=b"")
    out.append(Case("check/gate/exclude/excluded pages count toward no limit", excluded_do_not_count,
                    input="500 pages, and old/a.html and an 11 MiB old/big.html; --exclude old"))
    return out


# ---------------------------------------------------------------- raised limits

def limit_cases(runner):
    """--max-pages and --max-mib raise the limits; the messages name them."""

    def pages(box, count):
        for n in range(count):
            box.write("site/p%03d.html" % n, "<p>x</p>")

    def sized(box, sizes):
        for n, size in enumerate(sizes):
            box.write("site/p%d.html" % n, b"<p>x</p>" + b" " * (size - 8))

    rows = [
        ("3 pages, --max-pages 2", lambda box: pages(box, 3), ["--max-pages", "2"], "More than 2 HTML files"),
        ("2 pages, --max-pages 1", lambda box: pages(box, 2), ["--max-pages", "1"], "More than 1 HTML file"),
        ("3 pages, --max-pages 3", lambda box: pages(box, 3), ["--max-pages", "3"], report(files=3)),
        ("501 pages, --max-pages 501", lambda box: pages(box, 501), ["--max-pages", "501"], report(files=501)),
        ("two 600 KiB pages, --max-mib 1", lambda box: sized(box, [600 * 1024] * 2), ["--max-mib", "1"],
         "HTML scan exceeds 1 MiB"),
        ("exactly 1 MiB, --max-mib 1", lambda box: sized(box, [MIB // 2] * 2), ["--max-mib", "1"],
         report(files=2)),
        ("two 6 MiB pages", lambda box: sized(box, [6 * MIB] * 2), [], "HTML scan exceeds 10 MiB"),
        ("two 6 MiB pages, --max-mib 12", lambda box: sized(box, [6 * MIB] * 2), ["--max-mib", "12"],
         report(files=2)),
    ]
    out = []
    for name, make, options, outcome in rows:
        def body(make=make, options=options, outcome=outcome):
            with Sandbox(runner) as box:
                make(box)
                box.write_settings(settings_text({H1: 5}))
                result = box.run(["check", "site"] + options)
                if isinstance(outcome, dict):
                    expect_completed(result, status=0, stdout=pretty_bytes(outcome), stderr=b"")
                else:
                    expect_completed(result, status=2, stdout=b"", stderr=("Settings check: %s\n" % outcome).encode())
        out.append(Case("check/gate/limits/%s" % name, body, input="check site %s" % options))
    return out


# ---------------------------------------------------------------- baseline

def baseline_cases(runner):
    """Round trip: write, check with every violation known, one added, one fixed."""
    violations = site_violations(runner)

    def write_then_check():
        with Sandbox(runner) as box:
            make_site(box)
            box.write("base.json", "old content")
            written = box.run(["check", "site", "--write-baseline", "base.json"])
            expect_completed(written, status=0, stdout=pretty_bytes(report(violations, files=3)), stderr=b"")
            expect_equal("baseline file", box.read("base.json"), baseline_file(SITE_ENTRIES))

            known = report([], files=3)
            known["baseline"] = {"known": 4, "unmatched": []}
            expect_completed(box.run(["check", "site", "--baseline", "base.json"]), status=0,
                             stdout=pretty_bytes(known), stderr=b"")
            expect_completed(box.run(["check", "site", "--baseline", "base.json", "--format", "text"]), status=0,
                             stdout=b"Every page passed: 3 pages checked\n"
                                    b"Baseline: 4 known violations left out, 0 entries matched nothing\n",
                             stderr=b"")

            # A new violation fails; moving the known H1 down a place keeps it known.
            box.write("site/blog/a.html", "<h1>Short</h1>\n" + BLOG + "<p>more synergy</p>\n")
            new_term = found(violations[1]["file"], "synergy")
            one_new = report([new_term], files=3)
            one_new["baseline"] = {"known": 4, "unmatched": []}
            expect_completed(box.run(["check", "site", "--baseline", "base.json"]), status=1,
                             stdout=pretty_bytes(one_new), stderr=b"")
            blog_page = runner.join("site", "blog", "a.html")
            expect_completed(box.run(["check", "site", "--format", "text", "--baseline", "base.json"]), status=1,
                             stdout=("%s:3:9: %s: blocked term \"synergy\"\n1 violation in 1 of 3 pages\n"
                                     "Baseline: 4 known violations left out, 0 entries matched nothing\n"
                                     % (blog_page, TERMS)).encode(), stderr=b"")
            summary_env = dict(box.env, GITHUB_STEP_SUMMARY=runner.native(box.path("summary.md")))
            expect_completed(box.run(["check", "site", "--baseline", "base.json", "--format", "github"],
                                     env_extra=summary_env), status=1,
                             stdout=("::error file=site/blog/a.html,line=3,col=9,endLine=3,endColumn=15,title=%s"
                                     "::blocked term \"synergy\"\n1 violation in 1 of 3 pages\n"
                                     "Baseline: 4 known violations left out, 0 entries matched nothing\n"
                                     % TERMS).encode(), stderr=b"")
            expect_equal("step summary", box.read("summary.md").decode("utf-8"),
                         "### Copy check\n\n1 violation in 1 of 3 pages\n\n"
                         "Baseline: 4 known violations left out, 0 entries matched nothing\n\n"
                         "| File | Line | Rule | Detail |\n|---|---|---|---|\n"
                         "| site/blog/a.html | 3 | writing.blockedTerms | blocked term \"synergy\" |\n\n")

            # Fixed violations are listed as entries that matched nothing.
            box.write("site/blog/a.html", BLOG)
            box.write("site/index.html", INDEX.replace("Hello synergy", "Hello"))
            fixed = report([], files=3)
            fixed["baseline"] = {"known": 3, "unmatched": [term_entry("index.html", "synergy")]}
            expect_completed(box.run(["check", "site", "--baseline", "base.json"]), status=0,
                             stdout=pretty_bytes(fixed), stderr=b"")
            expect_completed(box.run(["check", "site", "--baseline", "base.json", "--format", "text"]), status=0,
                             stdout=b"Every page passed: 3 pages checked\n"
                                    b"Baseline: 3 known violations left out, 1 entry matched nothing\n",
                             stderr=b"")
            # Writing it again shrinks it.
            expect_completed(box.run(["check", "site", "--write-baseline", "base.json", "--format", "text"]),
                             status=0, stderr=b"")
            expect_equal("shrunk baseline", box.read("base.json"), baseline_file(SITE_ENTRIES[:3]))
    out = [Case("check/gate/baseline/write, check, add one, fix one", write_then_check,
                input="site of 4 violations; --write-baseline base.json; then --baseline base.json")]

    def each_entry_once():
        with Sandbox(runner) as box:
            box.write("site/index.html", "<h1>a b c d</h1><h1>a b c d</h1>")
            box.write_settings(settings_text({H1: 3}))
            expect_completed(box.run(["check", "site", "--write-baseline", "b.json"]), status=0, stderr=b"")
            entry = limit_entry("index.html", H1, "a b c d")
            expect_equal("baseline file", box.read("b.json"), baseline_file([entry, entry]))
            box.write("site/index.html", "<h1>a b c d</h1><h1>a b c d</h1><h1>a b c d</h1>")
            third = report([over("index.html", H1, 3, 4, 3)])
            third["baseline"] = {"known": 2, "unmatched": []}
            expect_completed(box.run(["check", "site", "--baseline", "b.json"]), status=1,
                             stdout=pretty_bytes(third), stderr=b"")
    out.append(Case("check/gate/baseline/each entry stands for one violation", each_entry_once,
                    input="two equal over-long H1s written to the baseline, then three"))

    def single_pages():
        with Sandbox(runner) as box:
            box.write("site/index.html", "<p>synergy here</p>\n")
            box.write("site/other.html", "<p>synergy there</p>\n")
            box.write_settings(settings_text({TERMS: ["synergy"]}))
            index, other = runner.join("site", "index.html"), runner.join("site", "other.html")
            expect_completed(box.run(["check", index, "--write-baseline", "b.json"]), status=0,
                             stdout=pretty_bytes(report([found("", "synergy")])), stderr=b"")
            index_entry, other_entry = term_entry("site/index.html", "synergy"), term_entry("site/other.html", "synergy")
            expect_equal("the page is named", box.read("b.json"), baseline_file([index_entry]))
            known = report([])
            known["baseline"] = {"known": 1, "unmatched": []}
            expect_completed(box.run(["check", index, "--baseline", "b.json"]), status=0, stdout=pretty_bytes(known),
                             stderr=b"")
            # Another page's violation is new.
            new = report([found("", "synergy")])
            new["baseline"] = {"known": 0, "unmatched": [index_entry]}
            expect_completed(box.run(["check", other, "--baseline", "b.json"]), status=1, stdout=pretty_bytes(new),
                             stderr=b"")
            # A baseline written before pages were named still knows the page.
            box.write("old.json", baseline_file([term_entry("", "synergy")]))
            expect_completed(box.run(["check", index, "--baseline", "old.json"]), status=0,
                             stdout=pretty_bytes(known), stderr=b"")
            # The SARIF fingerprints of the two pages differ.
            for page, entry in ((index, index_entry), (other, other_entry)):
                log = sarif_of(box.run(["check", page, "--format", "sarif"]))
                expect_equal("fingerprint of %s" % page, log["runs"][0]["results"][0]["partialFingerprints"],
                             {"copyViolation/v1": partial_fingerprint(entry, 1)})
    out.append(Case("check/gate/baseline/a single page is named by the target", single_pages,
                    input="check site/index.html --write-baseline; then site/other.html --baseline; an old "
                          "baseline with \"file\": \"\""))

    def unconfigured():
        with Sandbox(runner) as box:
            make_site(box, {})
            expect_completed(box.run(["check", "site", "--write-baseline", "b.json"]), status=2,
                             stdout=pretty_bytes(UNCONFIGURED),
                             stderr=b"Baseline b.json not written: nothing is configured\n")
            expect_equal("no file", box.read("b.json"), None)
            box.write("b.json", baseline_file(SITE_ENTRIES))
            expect_completed(box.run(["check", "site", "--baseline", "b.json", "--format", "text"]), status=2,
                             stdout=(NOT_CONFIGURED + "\n").encode(), stderr=b"")
    out.append(Case("check/gate/baseline/nothing configured", unconfigured, input="no settings; --write-baseline"))
    return out


def baseline_failure_cases(runner):
    """A baseline that cannot be read or written: status 2, the file named."""
    big = b'{"entries":[],"version":1}' + b" " * (10 * MIB - 25)
    missing_tail = runner.os_error(2, 2)
    rows = [
        ("missing", None, ["--baseline", "b.json"],
         re.compile(re.escape(b"Baseline b.json could not be read: ") + b".*" + re.escape(missing_tail.encode()) + b"\n")),
        ("a folder", "folder", ["--baseline", "b.json"],
         re.compile(re.escape(b"Baseline b.json could not be read: ") + b".*"
                    + re.escape(runner.os_error(21, 5).encode()) + b"\n")),
        ("not JSON", b"entries: []", ["--baseline", "b.json"],
         b"Baseline b.json is not JSON: unexpected character at line 1 column 1\n"),
        ("another version", b'{"entries":[],"version":2}', ["--baseline", "b.json"],
         b"Baseline b.json has version 2; this program reads version 1\n"),
        ("the settings file", settings_text(VALUES).encode(), ["--baseline", "b.json"],
         b'Baseline b.json is not a check baseline: it needs the members "entries" (an array) and "version" only\n'),
        ("an entry of another shape", b'{"entries":[{"file":"a.html","rule":"writing.blockedTerms"}],"version":1}',
         ["--baseline", "b.json"],
         b'Baseline b.json is not a check baseline: entry 1 must hold "file", "rule" and either "term" '
         b'(blocked terms) or a 16-digit "fingerprint" (word limits)\n'),
        ("over 10 MiB", big, ["--baseline", "b.json"],
         b"Baseline b.json could not be read: the file holds more than 10 MiB\n"),
        ("written into a missing folder", None, ["--write-baseline", runner.join("missing", "b.json")],
         # Windows names a missing folder with error 2 or 3, depending on the path.
         re.compile(re.escape(("Baseline %s not written: " % runner.join("missing", "b.json")).encode())
                    + rb".* \(os error [23]\)\n")),
    ]
    out = []
    for name, content, options, message in rows:
        def body(content=content, options=options, message=message):
            with Sandbox(runner) as box:
                make_site(box)
                if content == "folder":
                    box.mkdir("b.json")
                elif content is not None:
                    box.write("b.json", content)
                before = box.files()
                expect_completed(box.run(["check", "site"] + options), status=2, stdout=b"", stderr=message)
                expect_equal("files afterwards", box.files(), before)
        out.append(Case("check/gate/baseline failure/%s" % name, body, input="check site %s" % options))

    def exact_limit():
        with Sandbox(runner) as box:
            make_site(box)
            box.write("b.json", big[:-1])
            known = report([], files=3)
            known["baseline"] = {"known": 0, "unmatched": []}
            known["violations"] = site_violations(runner)
            known["passed"] = False
            expect_completed(box.run(["check", "site", "--baseline", "b.json"]), status=1, stdout=pretty_bytes(known),
                             stderr=b"")
    out.append(Case("check/gate/baseline failure/exactly 10 MiB is read", exact_limit,
                    input="a baseline of 10,485,760 bytes without entries"))

    def in_each_format():
        with Sandbox(runner) as box:
            make_site(box)
            box.write("b.json", b'{"entries":[],"version":2}')
            message = "Baseline b.json has version 2; this program reads version 1"
            expect_completed(box.run(["check", "site", "--baseline", "b.json", "--format", "text"]), status=2,
                             stdout=b"", stderr=(message + "\n").encode())
            expect_completed(box.run(["check", "site", "--baseline", "b.json", "--format", "github"]), status=2,
                             stdout=("::error::%s\n" % message).encode(), stderr=(message + "\n").encode())
            sarif = box.run(["check", "site", "--baseline", "b.json", "--format", "sarif"])
            expect_completed(sarif, status=2, stderr=(message + "\n").encode())
            invocation = sarif_of(sarif)["runs"][0]["invocations"][0]
            expect_equal("invocation", invocation, {"executionSuccessful": False, "toolExecutionNotifications": [
                {"level": "error", "message": {"text": message}}]})
            # A check that fails writes no baseline.
            expect_completed(box.run(["check", "missing", "--write-baseline", "w.json"]), status=2, stdout=b"",
                             stderr=b"Settings check: HTML path not found\n")
            expect_equal("no file", box.read("w.json"), None)
    out.append(Case("check/gate/baseline failure/in each format", in_each_format,
                    input="a baseline of version 2 with --format text, github, sarif"))
    return out


# ---------------------------------------------------------------- listing order and SARIF

def partial_fingerprint(entry, number):
    key = "\0".join([entry["file"], entry["rule"], entry.get("term", ""), entry.get("fingerprint", "")])
    return "%s:%d" % (fnv1a(key.encode("utf-8")), number)


def sarif_cases(runner):
    """SARIF results by file, line and column, each with its partial
    fingerprint; with a baseline every result has its baseline state, the
    known ones a suppression. The logs pass the SARIF Multitool, and a log
    with a state and a suppression broken on purpose does not."""

    def results_of(log):
        got = []
        for result in log["runs"][0]["results"]:
            region = result["locations"][0]["physicalLocation"]["region"]
            got.append((result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
                        (region["startLine"], region["startColumn"]), result["ruleId"],
                        result["partialFingerprints"], result.get("baselineState"), result.get("suppressions")))
        return got

    api, blog, index_h1, index_term = SITE_ENTRIES
    suppressed = [{"kind": "external"}]

    def body():
        with Sandbox(runner) as box:
            make_site(box)
            box.write("site/blog/a.html", BLOG + "<h1>Alpha beta gamma delta</h1>\n")
            plain = box.run(["check", "site", "--format", "sarif"])
            expect_completed(plain, status=1, stderr=b"")
            expect_equal("results without a baseline", results_of(sarif_of(plain)), [
                ("api/ref.html", (1, 4), TERMS, {"copyViolation/v1": partial_fingerprint(api, 1)}, None, None),
                ("blog/a.html", (1, 1), H1, {"copyViolation/v1": partial_fingerprint(blog, 1)}, None, None),
                ("blog/a.html", (2, 1), H1, {"copyViolation/v1": partial_fingerprint(blog, 2)}, None, None),
                ("index.html", (2, 10), TERMS, {"copyViolation/v1": partial_fingerprint(index_term, 1)}, None, None),
                ("index.html", (3, 1), H1, {"copyViolation/v1": partial_fingerprint(index_h1, 1)}, None, None),
            ])
            box.write("b.json", baseline_file([api, blog, index_h1, term_entry("gone.html", "x")]))
            known = box.run(["check", "site", "--format", "sarif", "--baseline", "b.json"])
            expect_completed(known, status=1, stderr=b"")
            log = sarif_of(known)
            expect_equal("base", log["runs"][0]["originalUriBaseIds"]["CHECKROOT"]["uri"],
                         file_uri(runner, box.path("site")))
            expect_equal("results with a baseline", results_of(log), [
                ("api/ref.html", (1, 4), TERMS, {"copyViolation/v1": partial_fingerprint(api, 1)},
                 "unchanged", suppressed),
                ("blog/a.html", (1, 1), H1, {"copyViolation/v1": partial_fingerprint(blog, 1)},
                 "unchanged", suppressed),
                ("blog/a.html", (2, 1), H1, {"copyViolation/v1": partial_fingerprint(blog, 2)}, "new", None),
                ("index.html", (2, 10), TERMS, {"copyViolation/v1": partial_fingerprint(index_term, 1)}, "new", None),
                ("index.html", (3, 1), H1, {"copyViolation/v1": partial_fingerprint(index_h1, 1)},
                 "unchanged", suppressed),
            ])
            logs = {"plain.sarif": plain.stdout, "baseline.sarif": known.stdout}
            # The Multitool checks types and required members, not the values
            # of enumerations (a baselineState "old" passes it): those are
            # compared exactly above.
            broken = json.loads(known.stdout.decode("utf-8"))
            broken["runs"][0]["results"][0]["partialFingerprints"]["copyViolation/v1"] = 5
            del broken["runs"][0]["results"][1]["suppressions"][0]["kind"]
            logs["broken.sarif"] = json.dumps(broken).encode("utf-8")
        errors = validation_errors(logs)
        expect_true("the broken log is refused", len(errors.pop("broken.sarif")) >= 2, "")
        expect_equal("errors in the check's logs", errors, {name: [] for name in errors})
    return [Case("check/gate/sarif results, fingerprints and baseline states", body,
                 input="site with two equal long H1s in blog/a.html; --format sarif without and with a baseline")]


def listing_cases(runner):
    """text and github list by file, line and column, whatever the rule."""

    def body():
        with Sandbox(runner) as box:
            make_site(box)
            box.write("site/blog/a.html", "<p>synergy first</p>\n" + BLOG)
            lines = []
            for page, line, col, rule, detail in (
                    (("site", "api", "ref.html"), 1, 4, TERMS, 'blocked term "synergy"'),
                    (("site", "blog", "a.html"), 1, 4, TERMS, 'blocked term "synergy"'),
                    (("site", "blog", "a.html"), 2, 1, H1, "H1 1 has 4 words, limit 3"),
                    (("site", "index.html"), 2, 10, TERMS, 'blocked term "synergy"'),
                    (("site", "index.html"), 3, 1, H1, "H1 1 has 4 words, limit 3")):
                lines.append("%s:%d:%d: %s: %s\n" % (runner.join(*page), line, col, rule, detail))
            expect_completed(box.run(["check", "site", "--format", "text"]), status=1, stderr=b"",
                             stdout=("".join(lines) + "5 violations in 3 of 3 pages\n").encode())
            github = box.run(["check", "site", "--format", "github"])
            expect_completed(github, status=1, stderr=b"")
            places = re.findall(rb"file=([^,]*),line=(\d+),col=(\d+)", github.stdout)
            expect_equal("github order", places, [(b"site/api/ref.html", b"1", b"4"), (b"site/blog/a.html", b"1", b"4"),
                                                  (b"site/blog/a.html", b"2", b"1"), (b"site/index.html", b"2", b"10"),
                                                  (b"site/index.html", b"3", b"1")])
    return [Case("check/gate/text and github list by file, line and column", body,
                 input="pages whose terms come before their H1s")]


# ---------------------------------------------------------------- unchanged without the options

def identity_cases(runner):
    """The new options at values that change nothing keep the bytes and the
    status of no option, on every page of the site tables."""
    options = ["--exclude", "no/such/page.html", "--max-pages", "500", "--max-mib", "10"]
    return [Case("check/gate/options that change nothing keep the bytes",
                 lambda: expect_default_bytes(runner, options),
                 input="every page of EXTRACTION and TERM_ROWS; %s" % " ".join(options))]


def cases(runner):
    out = []
    out.extend(argument_cases(runner))
    out.extend(exclude_cases(runner))
    out.extend(limit_cases(runner))
    out.extend(baseline_cases(runner))
    out.extend(baseline_failure_cases(runner))
    out.extend(sarif_cases(runner))
    out.extend(listing_cases(runner))
    out.extend(identity_cases(runner))
    return out
