#!/usr/bin/env python3
"""Copy-check benchmark: a generated site at the full budget (500 pages,
10 MiB, realistic markup, 20 blocked terms, both limits on) and a
pathological site of the same size (unclosed <p, <script without end,
thousands of <!--, long entity runs, one page without any closing tag),
timed with `check` beside `grep -ciwF -f terms.txt -r` over the same files,
the floor for reading and searching that much text. The full-budget site is
also checked in each `--format` beside the default in one run: the formats
that show lines and columns locate every violation (most pages have some),
and every located format should stay within 1.15x of the default.

A documentation-like site with many violations (about 3.5 in each of 240
pages of 40 KiB, 840 in all, some near the ends of the pages) is checked in
each located format beside the default: every one should stay within 1.25x
(and within 1.15x on the full-budget site). Pages whose elements carry
data-velmora-ignore, nested 100,000 deep, left unclosed, or under thousands
of element names, are timed at two sizes: the time per MiB should not grow
with the size.

Adoption options on the same site, interleaved with the plain run: 20
`--exclude` globs that match nothing (every entry is still tested against
all of them) and a `--baseline` holding every violation of the site (all
known, so the report is matched whole), each within 1.10x of the plain run.
Then the same pages copied into sites of 500, 2,500 and 5,000 pages (10, 50
and 100 MiB) checked with raised limits: the time per MiB should stay flat
(linear time) and the peak RSS at 5,000 pages and 100 MiB at most 16 MiB,
in the default report and in `--format sarif` (pages are read one at a time
and none is kept).

Run by hand:  python3 bench/copycheck_bench.py --exe build/posix/velmora-settings
"""
import argparse
import json
import os
import random
import resource
import shutil
import statistics
import subprocess
import tempfile
import time

BUDGET = 10 * 1024 * 1024
PAGES = 500
TERMS = ["synergy", "world-class", "cutting-edge", "leverage", "disrupt", "seamless",
         "best-in-class", "game-changer", "paradigm", "holistic", "robust", "scalable",
         "next-gen", "revolutionary", "innovative", "empower", "frictionless",
         "mission-critical", "turnkey", "bleeding-edge"]
WORDS = ("the of and to in a is that for it as was with be by on not he this are or his "
         "from at which but have an they you were her she there been one all we their "
         "café naïve über straße Ωmega データ 2024 x86-64 e-mail don't").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def normal_page(rng, size):
    parts = ["<!doctype html><html><head><meta charset=utf-8><title>", sentence(rng, 6),
             "</title><style>body{margin:0} p{color:#333}</style>",
             "<script>window.dataLayer=[];function t(){return '<p>'}</script></head><body>",
             "<nav><ul><li><a href=/>Home</a></li><li><a href=/about>About</a></li></ul></nav>"]
    total = sum(map(len, parts))
    while total < size:
        block = rng.random()
        # A site near release: most copy keeps the limits, a few pieces break them.
        if block < 0.1:
            piece = f"<h1 class=\"title\">{sentence(rng, rng.randint(3, 8 if block > 0.01 else 12))}</h1>\n"
        elif block < 0.15:
            piece = f"<!-- {sentence(rng, 8)} -->\n"
        elif block < 0.152:
            piece = f"<p>{sentence(rng, 10)} {rng.choice(TERMS)} &amp; more&nbsp;text &#x41;</p>\n"
        else:
            words = rng.randint(20, 56 if block > 0.16 else 90)
            piece = f"<p>{sentence(rng, words)} <em>{sentence(rng, 3)}</em>.</p>\n"
        parts.append(piece)
        total += len(piece.encode())
    parts.append("</body></html>\n")
    # Cut to size on a character boundary, so that the page stays UTF-8.
    return "".join(parts).encode()[:size].decode("utf-8", "ignore").encode()


def pathological_page(rng, size, kind):
    unit = {0: b"<p x", 1: b"<script>var a=1;", 2: b"<!-- x ", 3: b"&amp;&#x41;&#1;&nbsp;&lt;",
            4: b"<h1><p>word "}[kind]
    return (unit * (size // len(unit) + 1))[:size]


def write_site(root, pages):
    for i, data in enumerate(pages):
        folder = os.path.join(root, f"section{i % 20}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"page{i}.html"), "wb") as f:
            f.write(data)


def make_sites(base):
    rng = random.Random(7)
    per_page = BUDGET // PAGES
    normal = os.path.join(base, "normal")
    write_site(normal, [normal_page(rng, per_page) for _ in range(PAGES)])
    patho = os.path.join(base, "pathological")
    pages = [pathological_page(rng, per_page, i % 5) for i in range(PAGES - 1)]
    write_site(patho, pages)
    # One more page brings the total to exactly the budget, none of it closed.
    with open(os.path.join(patho, "big-unclosed.html"), "wb") as f:
        f.write(pathological_page(rng, BUDGET - sum(map(len, pages)), 0))
    one = os.path.join(base, "one-page")
    os.makedirs(one)
    with open(os.path.join(one, "index.html"), "wb") as f:
        f.write(pathological_page(rng, BUDGET, 0))
    return normal, patho, one


def documentation_page(rng, size, index):
    """A long page of prose with a navigation tree, code samples and several
    violations: a long H1 on some pages, long paragraphs, and blocked terms,
    one of them near the end of the page."""
    parts = ["<!doctype html><html><head><title>", sentence(rng, 5), "</title>",
             "<script>var s={};</script></head><body><nav>"]
    parts += ["<a href=/p%d>%s</a>" % (i, sentence(rng, 2)) for i in range(60)]
    parts.append("</nav><main>")
    parts.append("<h1>%s</h1>\n" % sentence(rng, 12 if index % 3 == 0 else 5))
    body = []
    for _ in range(400):
        block = rng.random()
        if block < 0.006:
            body.append("<p>%s %s %s</p>\n" % (sentence(rng, 8), rng.choice(TERMS), sentence(rng, 8)))
        elif block < 0.012:
            body.append("<p>%s</p>\n" % sentence(rng, 75))
        elif block < 0.1:
            body.append("<pre><code>if (a &lt; b) { return x-&gt;y; }</code></pre>\n")
        else:
            body.append("<p>%s <a href=#x>%s</a>.</p>\n" % (sentence(rng, rng.randint(15, 50)), sentence(rng, 2)))
    text = "".join(parts + body)
    tail = "<p>%s %s.</p></main></body></html>\n" % (sentence(rng, 10), rng.choice(TERMS))
    data = text.encode()[:size - len(tail.encode())].decode("utf-8", "ignore").encode()
    return data + tail.encode()


def many_violations_run(exe, env, base, repeats):
    """The located formats against the default on a site with many violations."""
    rng = random.Random(11)
    site = os.path.join(base, "many-violations")
    write_site(site, [documentation_page(rng, 40 * 1024, i) for i in range(240)])
    report = subprocess.run([exe, "check", site], env=env, stdout=subprocess.PIPE)
    count = len(json.loads(report.stdout)["violations"])
    formats = ["default", "text", "github", "sarif"]
    times = {name: [] for name in formats}
    for _ in range(repeats):
        for name in formats:
            extra = [] if name == "default" else ["--format", name]
            seconds, _ = timed([exe, "check", site] + extra, env, 1)
            times[name].append(seconds)
    default = statistics.median(times["default"])
    print(f"many violations     : {count} violations in 240 pages of 40 KiB")
    for name in formats:
        seconds = statistics.median(times[name])
        print(f"many violations {name:8}: {seconds * 1000:8.1f} ms  {seconds / default:5.2f}x default"
              + ("" if name == "default" else " (target <= 1.25x)"))


def ignore_pages(kind, size):
    """Pages whose elements carry data-velmora-ignore, at the given size."""
    if kind == "nested":
        opening = b"<div data-velmora-ignore>"
        count = size // (2 * len(opening))
        return opening * count + b"synergy " + b"</div>" * count
    if kind == "unclosed":
        unit = b"<div data-velmora-ignore=writing.blockedTerms><p data-velmora-ignore>x "
        return (unit * (size // len(unit) + 1))[:size]
    if kind == "names":
        out = []
        total = 0
        i = 0
        while total < size:
            piece = b"<e%d data-velmora-ignore=website.maxH1Words>w " % i
            out.append(piece)
            total += len(piece)
            i += 1
        return b"".join(out)[:size]
    unit = b"<p data-velmora-ignore>a b</p><span data-velmora-ignore>synergy</span> x "
    return (unit * (size // len(unit) + 1))[:size]


def ignore_run(exe, env, base, repeats):
    """Pathological uses of the attribute at 2.5 and 10 MiB: time per MiB."""
    for kind in ("nested", "unclosed", "names", "siblings"):
        per_mib = []
        for mib in (2.5, 10):
            size = int(mib * 1024 * 1024) - 64
            folder = os.path.join(base, f"ignore-{kind}-{mib}")
            os.makedirs(folder)
            with open(os.path.join(folder, "index.html"), "wb") as f:
                f.write(ignore_pages(kind, size))
            seconds, _ = timed([exe, "check", folder], env, repeats)
            per_mib.append(seconds * 1000 / mib)
        print(f"ignore {kind:9}: {per_mib[0]:6.1f} ms/MiB at 2.5 MiB, {per_mib[1]:6.1f} ms/MiB at 10 MiB"
              f" ({per_mib[1] / per_mib[0]:.2f}x, linear near 1x)")


def timed(command, env, repeats):
    times = []
    rss = 0
    for _ in range(repeats):
        start = time.perf_counter()
        proc = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        times.append(time.perf_counter() - start)
        if proc.returncode not in (0, 1):
            raise SystemExit(f"{command}: status {proc.returncode}: {proc.stderr.decode()[:300]}")
    rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return statistics.median(times), rss


def interleaved(exe, env, site, runs, repeats):
    """The median time of `check <site>` with each run's extra arguments,
    the runs taken in turn so that a slow moment of the machine falls on all
    of them alike."""
    times = {name: [] for name in runs}
    for _ in range(repeats):
        for name, extra in runs.items():
            seconds, _ = timed([exe, "check", site] + extra, env, 1)
            times[name].append(seconds)
    return {name: statistics.median(values) for name, values in times.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as base:
        normal, patho, one = make_sites(base)
        home = os.path.join(base, "home")
        os.makedirs(home)
        with open(os.path.join(home, "settings.json"), "w") as f:
            json.dump({"version": 1, "projects": {}, "global": {
                "website.maxH1Words": 8, "website.maxParagraphWords": 60,
                "writing.blockedTerms": TERMS}}, f)
        terms = os.path.join(base, "terms.txt")
        with open(terms, "w") as f:
            f.write("\n".join(TERMS) + "\n")
        env = dict(os.environ, SETTINGS_DATA_HOME=home, LC_ALL="C.UTF-8")
        mib = BUDGET / (1024 * 1024)
        results = {}
        for name, site in (("full budget", normal), ("pathological", patho), ("one 10 MiB page", one)):
            seconds, _ = timed([args.exe, "check", site], env, args.repeats)
            results[name] = seconds
            print(f"check {name:16}: {seconds * 1000:8.1f} ms  {mib / seconds:7.1f} MB/s")
        grep_seconds, _ = timed(["grep", "-ciwF", "-f", terms, "-r", normal], env, args.repeats)
        print(f"grep floor          : {grep_seconds * 1000:8.1f} ms  {mib / grep_seconds:7.1f} MB/s")
        print(f"check / grep        : {results['full budget'] / grep_seconds:.2f}x (target <= 3x)")
        print(f"pathological / full : {results['pathological'] / results['full budget']:.2f}x (target <= 2x)")
        # The formats side by side.
        formats = ["default", "json", "text", "github", "sarif"]
        times = interleaved(args.exe, env, normal,
                            {name: [] if name == "default" else ["--format", name] for name in formats},
                            args.repeats)
        for name in formats:
            print(f"full budget {name:8}: {times[name] * 1000:8.1f} ms  {times[name] / times['default']:5.2f}x default")
        print(f"sarif / default     : {times['sarif'] / times['default']:.2f}x (target <= 1.15x)")
        adoption_runs(args.exe, env, normal, base, args.repeats)
        many_violations_run(args.exe, env, base, args.repeats)
        ignore_run(args.exe, env, base, args.repeats)
    # Peak RSS of one check at the full budget, measured alone.
    with tempfile.TemporaryDirectory() as base:
        normal, _, _ = make_sites(base)
        home = os.path.join(base, "home")
        os.makedirs(home)
        with open(os.path.join(home, "settings.json"), "w") as f:
            json.dump({"version": 1, "projects": {}, "global": {
                "website.maxH1Words": 8, "website.maxParagraphWords": 60,
                "writing.blockedTerms": TERMS}}, f)
        out = subprocess.run(["/usr/bin/time", "-f", "%M", args.exe, "check", normal],
                             env=dict(os.environ, SETTINGS_DATA_HOME=home),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        print(f"peak RSS at full budget: {int(out.stderr.decode().split()[-1]) / 1024:.1f} MiB (target <= 40 MiB)")
        large_site_runs(args.exe, dict(os.environ, SETTINGS_DATA_HOME=home), normal, base)


# Globs of the kind a site excludes, none of which matches a page of the
# generated site, so every run does the same reading and checking.
EXCLUDES = ["api/**", "**/drafts/**", "**/*.draft.html", "legal/*", "section*/tmp?/**", "**/node/**",
            "blog/20??/**", "**/print/*.html", "vendor", "**/generated/**", "docs/v?/reference/**",
            "**/*-old.html", "archive/**", "**/amp/**", "search*.html", "**/404.html", "tags/*/page/**",
            "**/feed/**", "i18n/*/legal/**", "section1?/page*-copy.html"]


def peak_rss_mib(command, env):
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if out.returncode not in (0, 1):
        raise SystemExit(f"{command}: status {out.returncode}: {out.stderr.decode()[:300]}")
    return int(out.stderr.decode().split()[-1]) / 1024


def adoption_runs(exe, env, normal, base, repeats):
    baseline = os.path.join(base, "baseline.json")
    written = subprocess.run([exe, "check", normal, "--write-baseline", baseline], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if written.returncode != 0:
        raise SystemExit(f"--write-baseline: status {written.returncode}: {written.stderr.decode()[:300]}")
    with open(baseline) as f:
        known = len(json.load(f)["entries"])
    exclude = []
    for glob in EXCLUDES:
        exclude += ["--exclude", glob]
    runs = {"plain": [], "20 excludes": exclude, "baseline": ["--baseline", baseline]}
    times = interleaved(exe, env, normal, runs, repeats)
    for name in runs:
        print(f"full budget {name:11}: {times[name] * 1000:8.1f} ms  "
              f"{times[name] / times['plain']:5.2f}x plain (target <= 1.10x)")
    print(f"baseline entries    : {known} (every violation of the site)")


def large_site_runs(exe, env, normal, base):
    """The full-budget site copied 1, 5 and 10 times side by side."""
    sizes = (1, 5, 10)
    large = os.path.join(base, "large")
    copies = 0
    per_mib = {}
    for count in sizes:
        while copies < count:
            shutil.copytree(normal, os.path.join(large, f"copy{copies}"))
            copies += 1
        pages = PAGES * count
        limits = ["--max-pages", str(pages), "--max-mib", str(10 * count)]
        seconds, _ = timed([exe, "check", large] + limits, env, 3)
        per_mib[count] = seconds / (10 * count)
        rss = peak_rss_mib([exe, "check", large] + limits, env)
        sarif_rss = peak_rss_mib([exe, "check", large, "--format", "sarif"] + limits, env)
        print(f"{pages:5} pages, {10 * count:3} MiB: {seconds * 1000:8.1f} ms  "
              f"{per_mib[count] * 1000:6.2f} ms/MiB  {per_mib[count] / per_mib[1]:4.2f}x the 10 MiB rate  "
              f"peak RSS {rss:5.1f} MiB (sarif {sarif_rss:5.1f} MiB)")
    print(f"peak RSS at 5,000 pages and 100 MiB: target <= 16 MiB; time per MiB should stay near 1.00x")


if __name__ == "__main__":
    main()
