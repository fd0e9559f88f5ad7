#!/usr/bin/env python3
"""Whether reading Markdown stays linear on the shapes of page that make a
CommonMark parser slow: `check <page>.md` on each shape at a base size and at
four times it.

The shapes: brackets nested thousands deep beside a reference definition; a
paragraph of many lines, each with an inline link, an image, a link title,
a broken link opener, a shortcut reference or a `www.`/URL autolink; and the
classic pathological inputs (emphasis runs, backticks, link openers and
closers, nested block quotes and lists, wide tables).

Target: for every shape, four times the page takes at most six times as
long (linear, with room for a busy machine), and no page of the base size
(about 1 MiB) takes over a second. Each figure is the minimum of `--runs`
runs. The exit status is 1 when a target is missed.

Run by hand:
  cmake --build --preset posix --target velmora-settings
  python3 bench/markdown_shapes_bench.py --exe build/posix/velmora-settings
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from locate_bench import TERMS, settings_env

# The longest a run may take before it counts as missed.
TIMEOUT = 60

# Each shape as (unit, count for about 1 MiB, prefix, what closes it).
SHAPES = {
    "nested brackets beside a definition": ("[", 500_000, "[x]: /u\n\n", "]"),
    "links over lines": ("[a\nb](ab) ", 100_000, "", ""),
    "images over lines": ("![a\nb](c) ", 100_000, "", ""),
    "link titles over lines": ("[a](b \"c\nd\") ", 80_000, "", ""),
    "broken link openers": ("]([\n", 250_000, "", ""),
    "shortcut references over lines": ("[a\nb] ", 170_000, "[a b]: /u\n\n", ""),
    "www autolinks": ("www.a.b\n", 130_000, "", ""),
    "URL autolinks": ("http://a.b\n", 100_000, "", ""),
    "emphasis openers": ("_a ", 350_000, "", ""),
    "emphasis mismatched": ("*a_ ", 260_000, "", ""),
    "backtick runs": ("e``", 350_000, "", ""),
    "link openers": ("[a", 500_000, "", ""),
    "link closers": ("a]", 500_000, "", ""),
    "bracket and parenthesis": ("[ (](", 200_000, "", ""),
    "nested block quotes": ("> ", 500_000, "", "a"),
    "paragraphs of references alone": ("&copy;\n\n", 130_000, "", ""),
    "table rows": ("| a | [b](c) |\n", 70_000, "| x | y |\n|---|---|\n", ""),
}


def page(unit, count, prefix, closing, scale):
    n = count * scale
    body = unit * n
    if closing == "]":
        body += "a" + "]" * n
    elif closing:
        body += closing
    return prefix + body + "\n"


def timed(command, env, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        try:
            result = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return float("inf")  # a missed target, not a hung bench
        elapsed = time.perf_counter() - start
        if result.returncode not in (0, 1):
            sys.exit("%s failed (%d): %s" % (command, result.returncode, result.stderr.decode()[-500:]))
        best = elapsed if best is None else min(best, elapsed)
    return best


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args(argv)
    missed = 0
    with tempfile.TemporaryDirectory(prefix="vs-shapes-") as folder:
        env = settings_env(folder, TERMS)
        print("%-38s %9s %9s %9s %7s" % ("shape", "MiB", "1x (s)", "4x (s)", "ratio"))
        for name, (unit, count, prefix, closing) in SHAPES.items():
            times = []
            size = 0
            for scale in (1, 4):
                path = os.path.join(folder, "page.md")
                text = page(unit, count, prefix, closing, scale)
                with open(path, "w", encoding="utf-8", newline="") as f:
                    f.write(text)
                if scale == 1:
                    size = len(text.encode("utf-8")) / 1048576
                times.append(timed([options.exe, "check", path, "--format", "text", "--max-mib", "100"],
                                   env, options.runs))
            ratio = times[1] / max(times[0], 1e-3) if times[0] != float("inf") else float("inf")
            ok = ratio <= 6 and times[0] <= 1.0
            missed += 0 if ok else 1
            print("%-38s %9.2f %9.3f %9.3f %6.1fx%s" % (name, size, times[0], times[1], ratio,
                                                        "" if ok else "  MISSED"))
    print("every shape linear" if not missed else "%d shapes missed the target" % missed)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
