#!/usr/bin/env python3
"""What lines and columns cost: `check` in each located format (text,
github, sarif) beside the default JSON report, which locates nothing.

1. Single large pages with LF line ends (no CR anywhere) and violations near
   their start and near their end: one page of 10 MiB (the default budget)
   and one of 40 MiB (`--max-mib 100`). Locating must stay linear in the
   page: every format within 1.15x of the default run.
2. Real documentation (optional, `--corpus <folder>`, as often as wanted):
   the HTML pages below the folder, in path order, copied into a site until
   the next page would pass 10 MiB or 500 pages, checked with about ninety
   blocked terms and limits of 12 (H1) and 80 (paragraph) words, so most
   pages hold a violation. Every format within 1.15x of the default run: the
   cost of positions should not follow the pages that have violations.
   Debian's documentation packages make good corpora:
     apt-get install git-doc python3-doc
     --corpus /usr/share/doc/git/html --corpus /usr/share/doc/python3-doc/html

Each figure is the minimum of `--runs` runs (25 by default), the formats
taken in turn so that a busy moment of the machine falls on all of them
alike; the targets apply to wall-clock time, and the processor time (user
and system) is shown beside it. On a shared machine both move with the
load: `--instructions` adds the instructions each format executes (one run
under valgrind's callgrind), a figure that stays put from run to run. The
exit status is 1 when a format misses its target.

Run by hand:  python3 bench/locate_bench.py --exe build/posix/velmora-settings
"""
import argparse
import json
import os
import random
import re
import resource
import subprocess
import tempfile
import time

MIB = 1024 * 1024
TARGET = 1.15
FORMATS = ["default", "json", "text", "github", "sarif"]
H1_LIMIT = 12
PARAGRAPH_LIMIT = 80
# Marketing and filler words of the kind a site blocks.
TERMS = [
    "synergy", "world-class", "cutting-edge", "leverage", "disrupt", "seamless", "best-in-class",
    "game-changer", "paradigm", "holistic", "robust", "scalable", "next-gen", "revolutionary",
    "innovative", "empower", "frictionless", "mission-critical", "turnkey", "bleeding-edge",
    "state-of-the-art", "best of breed", "value-added", "actionable", "bandwidth", "circle back",
    "deep dive", "drill down", "ecosystem", "end-to-end", "enterprise-grade", "future-proof",
    "go-to-market", "growth hacking", "hyper-personalized", "impactful", "industry-leading",
    "low-hanging fruit", "move the needle", "next-generation", "omnichannel", "out of the box",
    "paradigm shift", "thought leader", "thought leadership", "touch base", "win-win",
    "agile", "blazing fast", "blazingly", "delightful", "effortless", "effortlessly", "elevate",
    "unlock", "unleash", "supercharge", "streamline", "optimize", "revolutionize", "transform",
    "transformative", "game changing", "simply", "just", "easy", "easily", "obviously",
    "clearly", "basically", "actually", "really", "very", "quite", "literally", "totally",
    "seamlessly", "powerful", "amazing", "awesome", "incredible", "magic", "magical",
    "world class", "unparalleled", "unprecedented", "groundbreaking", "game-changing",
    "hassle-free", "one-stop shop", "ninja", "rockstar", "guru",
]
WORDS = ("the of and to in a is that for it as was with be by on not this are or from at which "
         "but have an they you were there been one all we their file value list page").split()


def sentence(rng, count):
    return " ".join(rng.choice(WORDS) for _ in range(count))


def large_page(size, seed):
    """A page of `size` bytes with LF line ends only: a blocked term and a
    long H1 on its first lines, then ordinary paragraphs, then a long
    paragraph and another blocked term on its last lines."""
    rng = random.Random(seed)
    head = ("<!doctype html>\n<html><head><title>Big page</title></head><body>\n"
            "<p>Our synergy starts here.</p>\n<h1>%s</h1>\n" % sentence(rng, H1_LIMIT + 3)).encode()
    tail = ("<p>%s</p>\n<p>A seamless end.</p>\n</body></html>\n" % sentence(rng, PARAGRAPH_LIMIT + 5)).encode()
    lines = []
    total = len(head) + len(tail)
    while total < size:
        line = ("<p>%s</p>\n" % sentence(rng, rng.randint(8, 14))).encode()
        lines.append(line)
        total += len(line)
    body = b"".join(lines)[:size - len(head) - len(tail)]
    return head + body + tail


def corpus_site(source, target):
    """The pages below `source`, in path order, copied until the next would
    pass 10 MiB or 500 pages. Returns (pages, bytes)."""
    pages = []
    for folder, names, files in os.walk(source, followlinks=True):
        names.sort()
        for name in sorted(files):
            if name.lower().endswith(".html"):
                pages.append(os.path.join(folder, name))
    pages.sort()
    count = 0
    total = 0
    for path in pages:
        with open(path, "rb") as handle:
            data = handle.read()
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            continue
        if count == 500 or total + len(data) > 10 * MIB:
            break
        relative = os.path.relpath(path, source)
        os.makedirs(os.path.dirname(os.path.join(target, relative)), exist_ok=True)
        with open(os.path.join(target, relative), "wb") as handle:
            handle.write(data)
        count += 1
        total += len(data)
    return count, total


def settings_env(base, terms):
    """The environment of a run whose settings home, made in `base`, holds
    the H1 and paragraph limits and `terms` as blocked terms."""
    home = os.path.join(base, "home")
    os.makedirs(home)
    with open(os.path.join(home, "settings.json"), "w") as handle:
        json.dump({"version": 1, "projects": {}, "global": {
            "website.maxH1Words": H1_LIMIT, "website.maxParagraphWords": PARAGRAPH_LIMIT,
            "writing.blockedTerms": terms}}, handle)
    return dict(os.environ, SETTINGS_DATA_HOME=home, LC_ALL="C.UTF-8")


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_once(command, env, cpu=None):
    """Wall-clock seconds and standard output of one run; with `cpu` (a
    list), its processor time is appended there."""
    start, cpu_start = time.perf_counter(), cpu_seconds()
    proc = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if cpu is not None:
        cpu.append(cpu_seconds() - cpu_start)
    if proc.returncode not in (0, 1):
        raise SystemExit("%s: status %d: %s" % (command, proc.returncode, proc.stderr.decode()[:300]))
    return seconds, proc.stdout


def instructions(command, env):
    """Instructions executed by one run, as callgrind counts them."""
    with tempfile.TemporaryDirectory(prefix="vs-callgrind-") as folder:
        proc = subprocess.run(["valgrind", "--tool=callgrind",
                               "--callgrind-out-file=" + os.path.join(folder, "out")] + command,
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    found = re.search(rb"Collected : (\d+)", proc.stderr)
    if proc.returncode not in (0, 1) or not found:
        raise SystemExit("callgrind: %s: %s" % (command, proc.stderr.decode()[-300:]))
    return int(found.group(1))


def compare(name, exe, env, target, extra, runs, count_instructions):
    """The minimum time of each format over `runs` interleaved runs; True
    when every format is within TARGET of the default."""
    times = {fmt: [] for fmt in FORMATS}
    cpu = {fmt: [] for fmt in FORMATS}
    for _ in range(runs):
        for fmt in FORMATS:
            options = [] if fmt == "default" else ["--format", fmt]
            seconds, _ = run_once([exe, "check", target] + extra + options, env, cpu[fmt])
            times[fmt].append(seconds)
    default = min(times["default"])
    counts = {}
    if count_instructions:
        for fmt in FORMATS:
            options = [] if fmt == "default" else ["--format", fmt]
            counts[fmt] = instructions([exe, "check", target] + extra + options, env)
    held = True
    for fmt in FORMATS:
        best = min(times[fmt])
        ratio = best / default
        held = held and ratio <= TARGET
        # Processor time as well: on a busy machine it varies less.
        counted = ("   instructions %13d  %5.3fx" % (counts[fmt], counts[fmt] / counts["default"])
                   if counts else "")
        print("%-28s %-8s %9.1f ms  %5.2fx default   cpu %9.1f ms  %5.2fx%s%s" % (
            name, fmt, best * 1000, ratio, min(cpu[fmt]) * 1000, min(cpu[fmt]) / min(cpu["default"]),
            counted, "" if ratio <= TARGET else "  (over %.2fx)" % TARGET))
    return held


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--runs", type=int, default=25)
    parser.add_argument("--corpus", action="append", default=[])
    parser.add_argument("--no-pages", action="store_true", help="only the corpora")
    parser.add_argument("--instructions", action="store_true",
                        help="also count each format's instructions under callgrind")
    args = parser.parse_args()
    exe = os.path.abspath(args.exe)
    held = True
    with tempfile.TemporaryDirectory(prefix="vs-locate-") as base:
        env = settings_env(base, TERMS)
        for mib, extra in () if args.no_pages else ((10, []), (40, ["--max-mib", "100"])):
            folder = os.path.join(base, "page%d" % mib)
            os.makedirs(folder)
            page = os.path.join(folder, "index.html")
            with open(page, "wb") as handle:
                handle.write(large_page(mib * MIB, mib))
            _, report = run_once([exe, "check", page] + extra, env)
            count = len(json.loads(report)["violations"])
            held = compare("one %d MiB page (%d violations)" % (mib, count), exe, env, page, extra,
                           args.runs, args.instructions) and held
        for number, source in enumerate(args.corpus):
            site = os.path.join(base, "corpus%d" % number)
            pages, size = corpus_site(source, site)
            _, report = run_once([exe, "check", site], env)
            violations = json.loads(report)["violations"]
            failing = len({v["file"] for v in violations})
            print("%s: %d pages, %.1f MiB, %d violations in %d pages" % (
                source, pages, size / MIB, len(violations), failing))
            held = compare(os.path.basename(os.path.dirname(source.rstrip("/"))) or source,
                           exe, env, site, [], args.runs, args.instructions) and held
    print("every format within %.2fx of the default: %s" % (TARGET, "yes" if held else "NO"))
    return 0 if held else 1


if __name__ == "__main__":
    raise SystemExit(main())
