#!/usr/bin/env python3
"""What reading Markdown costs: `check --markdown` on real Markdown
documentation beside the HTML check of the same pages rendered to HTML, and
beside textlint.

The corpus (`--corpus <folder>`, /usr/share/doc/nodejs by default): the .md
files below the folder that are UTF-8, in path order, each taken while the
total stays within `--corpus-mib` (8 MiB by default). Debian's nodejs package
ships its API reference, guides and release notes there as Markdown; any
folder of Markdown will do, for instance the README and CHANGELOG files of the
npm packages that `npm ci` installs in bench/markdown/node_modules.

The settings: 30 blocked terms, limits of 12 (H1) and 80 (paragraph) words.

1. `check <corpus> --markdown` (default JSON report) beside `check` of the
   same pages rendered by md4c's md2html (`--github`, the dialect the check
   reads): within 2.5x.
2. Each located format (text, github, sarif) of the Markdown corpus beside
   the same format on the rendering: within 2.5x.
3. textlint 15 (its built-in Markdown support) with en-max-word-count (80
   words, counted per sentence) and ng-word (the same 30 terms) on the same
   .md files, from the npm project in bench/markdown (`npm ci` there first):
   the check at least 150x faster.
4. Peak resident memory of the Markdown check within 1.5x of the HTML
   check's.
5. Linear in the corpus: the corpus 2 and 4 times over (copies in sibling
   folders), each time per MiB within 1.2x of the single corpus's (the three
   taken in turn).

Each figure is the minimum of `--runs` runs (15 by default; textlint's of
`--textlint-runs`, 3), the commands taken in turn so that a busy moment falls
on all alike. Targets apply to wall-clock time; processor time is shown
beside it. The exit status is 1 when a target is missed.

Run by hand:
  cmake --build --preset posix --target velmora-settings md2html
  (cd bench/markdown && npm ci --no-audit --no-fund)
  python3 bench/markdown_bench.py --exe build/posix/velmora-settings --md2html build/posix/md2html
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from locate_bench import H1_LIMIT, PARAGRAPH_LIMIT, TERMS, settings_env

MIB = 1024 * 1024
HERE = os.path.dirname(os.path.abspath(__file__))
TEXTLINT_PROJECT = os.path.join(HERE, "markdown")
FORMATS = ["json", "text", "github", "sarif"]
RENDERING_TARGET = 2.5
TEXTLINT_TARGET = 150.0
MEMORY_TARGET = 1.5
LINEAR_TARGET = 1.2
# The limits and the first 30 of the blocked terms of the located check's bench.
TERMS = TERMS[:30]


def markdown_pages(source):
    """The .md files below `source`, in path order."""
    pages = []
    for folder, names, files in os.walk(source, followlinks=True):
        names.sort()
        pages.extend(os.path.join(folder, name) for name in files if name.lower().endswith(".md"))
    return sorted(pages)


def copy_corpus(source, target, limit):
    """The UTF-8 pages below `source` copied to `target` while the total
    stays within `limit` bytes. Returns [(relative path, size)]."""
    taken = []
    total = 0
    for path in markdown_pages(source):
        with open(path, "rb") as handle:
            data = handle.read()
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            continue
        if total + len(data) > limit:
            continue
        relative = os.path.relpath(path, source)
        os.makedirs(os.path.dirname(os.path.join(target, relative)), exist_ok=True)
        with open(os.path.join(target, relative), "wb") as handle:
            handle.write(data)
        taken.append((relative, len(data)))
        total += len(data)
    return taken


def render_corpus(md2html, corpus, pages, target):
    """Each page rendered by md2html into `target`, named .html. Returns
    the rendering's size in bytes."""
    total = 0
    for relative, _ in pages:
        out = os.path.join(target, relative[:-3] + ".html")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run([md2html, "--github", "-o", out, os.path.join(corpus, relative)], check=True)
        total += os.path.getsize(out)
    return total


def run_once(command, env, cwd=None, statuses=(0, 1)):
    """(wall seconds, processor seconds, peak resident KiB, stdout) of one
    run. The peak comes from /usr/bin/time, which measures only the command:
    a child of this interpreter would count the interpreter's own pages."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-o", peak.name, "-f", "%M"] + command, env=env, cwd=cwd,
                                stdout=out, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        code = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        if code not in statuses:
            raise SystemExit("%s: status %d: %s" % (" ".join(command), code, err.read()[:300]))
        return seconds, usage.ru_utime + usage.ru_stime, int(peak.read().split()[-1]), out.read()


def measure(commands, env, runs):
    """{name: (min wall, min cpu, max peak KiB)} over `runs` interleaved runs."""
    seen = {name: [] for name in commands}
    for _ in range(runs):
        for name, (command, cwd) in commands.items():
            seen[name].append(run_once(command, env, cwd)[:3])
    return {name: (min(r[0] for r in rows), min(r[1] for r in rows), max(r[2] for r in rows))
            for name, rows in seen.items()}


def verdict(held, ratio, target, below=True):
    ok = ratio <= target if below else ratio >= target
    held.append(ok)
    return "" if ok else "  (target %s%.2fx: MISSED)" % ("<=" if below else ">=", target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--md2html", required=True, help="md4c's md2html (the posix build's md2html target)")
    parser.add_argument("--corpus", default="/usr/share/doc/nodejs", help="a folder of Markdown files")
    parser.add_argument("--corpus-mib", type=float, default=8.0)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--textlint-runs", type=int, default=3)
    parser.add_argument("--no-textlint", action="store_true")
    args = parser.parse_args()
    exe = os.path.abspath(args.exe)
    md2html = os.path.abspath(args.md2html)
    textlint = os.path.join(TEXTLINT_PROJECT, "node_modules", "textlint", "bin", "textlint.js")
    if not args.no_textlint and not os.path.isfile(textlint):
        raise SystemExit("textlint is not installed: run `npm ci --no-audit --no-fund` in %s" % TEXTLINT_PROJECT)
    held = []
    with tempfile.TemporaryDirectory(prefix="vs-markdown-") as base:
        env = settings_env(base, TERMS)
        corpus = os.path.join(base, "markdown")
        pages = copy_corpus(args.corpus, corpus, int(args.corpus_mib * MIB))
        if not pages:
            raise SystemExit("no UTF-8 .md files below %s" % args.corpus)
        size = sum(length for _, length in pages)
        rendered = os.path.join(base, "rendered")
        html_size = render_corpus(md2html, corpus, pages, rendered)
        budget = ["--max-mib", "200"]
        _, _, _, report = run_once([exe, "check", corpus, "--markdown"] + budget, env)
        md_violations = json.loads(report)["violations"]
        _, _, _, report = run_once([exe, "check", rendered] + budget, env)
        html_violations = json.loads(report)["violations"]
        print("corpus: %d Markdown pages from %s, %.2f MiB (rendered: %.2f MiB); "
              "%d violations (the rendering: %d)" % (len(pages), args.corpus, size / MIB, html_size / MIB,
                                                     len(md_violations), len(html_violations)))

        # 1, 2 and 4: each format on the Markdown and on its rendering.
        commands = {}
        for fmt in FORMATS:
            options = budget + ([] if fmt == "json" else ["--format", fmt])
            commands[("markdown", fmt)] = ([exe, "check", corpus, "--markdown"] + options, None)
            commands[("html", fmt)] = ([exe, "check", rendered] + options, None)
        figures = measure(commands, env, args.runs)
        print("\n%-8s %12s %12s %7s   %10s %10s   %9s %9s %6s" % (
            "format", "markdown ms", "html ms", "ratio", "md cpu ms", "html cpu", "md KiB", "html KiB", "ratio"))
        for fmt in FORMATS:
            md, html = figures[("markdown", fmt)], figures[("html", fmt)]
            ratio = md[0] / html[0]
            memory = md[2] / html[2]
            print("%-8s %12.1f %12.1f %6.2fx   %10.1f %10.1f   %9d %9d %5.2fx%s%s" % (
                fmt, md[0] * 1000, html[0] * 1000, ratio, md[1] * 1000, html[1] * 1000, md[2], html[2],
                memory, verdict(held, ratio, RENDERING_TARGET), verdict(held, memory, MEMORY_TARGET)))

        # 5: the corpus 1, 2 and 4 times over, taken in turn.
        print()
        scaled = {1: corpus}
        for times in (2, 4):
            scaled[times] = os.path.join(base, "x%d" % times)
            for copy in range(times):
                shutil.copytree(corpus, os.path.join(scaled[times], "copy%d" % copy))
        lines = measure({times: ([exe, "check", folder, "--markdown"] + budget, None)
                         for times, folder in scaled.items()}, env, args.runs)
        single = lines[1][0]
        for times in (2, 4):
            per_mib = lines[times][0] / times / single
            print("%dx corpus (%.1f MiB): %9.1f ms (cpu %.1f ms), %5.2fx the single corpus's time per MiB%s" % (
                times, times * size / MIB, lines[times][0] * 1000, lines[times][1] * 1000, per_mib,
                verdict(held, per_mib, LINEAR_TARGET)))
            shutil.rmtree(scaled[times])

        # 3: textlint on the same files.
        if not args.no_textlint:
            config = os.path.join(base, "textlintrc.json")
            with open(config, "w") as handle:
                json.dump({"rules": {"en-max-word-count": {"max": PARAGRAPH_LIMIT},
                                     "ng-word": {"words": TERMS}}}, handle)
            files = [os.path.join(corpus, relative) for relative, _ in pages]
            command = ["node", textlint, "--config", config, "--format", "json"] + files
            rows = [run_once(command, env, TEXTLINT_PROJECT) for _ in range(max(1, args.textlint_runs))]
            found = sum(len(entry["messages"]) for entry in json.loads(rows[0][3]))
            lint = (min(r[0] for r in rows), min(r[1] for r in rows), max(r[2] for r in rows))
            speedup = lint[0] / single
            print("\ntextlint (%d messages): %.1f ms, cpu %.1f ms, %d KiB; the check is %.0fx faster%s" % (
                found, lint[0] * 1000, lint[1] * 1000, lint[2], speedup,
                verdict(held, speedup, TEXTLINT_TARGET, below=False)))
    every = all(held)
    print("\nevery target held: %s" % ("yes" if every else "NO"))
    return 0 if every else 1


if __name__ == "__main__":
    sys.exit(main())
