#!/usr/bin/env python3
"""`hook` benchmark: the command runs after every tool call of an agent, so
it is timed from start to exit, as a host starts it.

  - an event for a 100 KiB page with one blocked term (the answer line is
    written): median at most 5 ms;
  - an event for a file the check does not read (a .txt file): median at
    most 2 ms; it ends before the settings are read.

Beside them, for scale, `check <page> --format text` on the same page and
`--version`. Each is run 200 times after 10 warm-up runs, interleaved, and
the medians are printed with a verdict; the exit status is 1 when a target
is missed.

Run by hand:  python3 bench/hook_bench.py --exe build/posix/velmora-settings
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import time

ROUNDS = 200
WARM_UP = 10
PAGE_BYTES = 100 * 1024


def page_text():
    paragraph = "<p>The oven bakes bread at an even heat, morning after morning, for years.</p>\n"
    body = [paragraph] * (PAGE_BYTES // len(paragraph))
    body[len(body) // 2] = "<p>A world-class oven for a small bakery.</p>\n"
    return "<!doctype html><html><head><title>Oven</title></head><body>\n" + "".join(body) + "</body></html>\n"


def timed(command, stdin_bytes, env):
    started = time.perf_counter()
    completed = subprocess.run(command, input=stdin_bytes, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env, check=False)
    return time.perf_counter() - started, completed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    args = parser.parse_args()
    exe = os.path.abspath(args.exe)
    folder = tempfile.mkdtemp(prefix="vs-hook-bench-")
    try:
        data = os.path.join(folder, "data")
        os.makedirs(data)
        with open(os.path.join(data, "settings.json"), "w") as handle:
            json.dump({"version": 1, "global": {"writing.blockedTerms": ["world-class"]}, "projects": {}}, handle)
        page = os.path.join(folder, "page.html")
        with open(page, "w") as handle:
            handle.write(page_text())
        notes = os.path.join(folder, "notes.txt")
        with open(notes, "w") as handle:
            handle.write("world-class\n")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SETTINGS_DATA_HOME": data}

        def event(path):
            return json.dumps({"session_id": "s", "cwd": folder, "hook_event_name": "PostToolUse",
                               "tool_name": "Write",
                               "tool_input": {"file_path": path, "content": page_text()}}).encode()

        runs = {
            "hook, 100 KiB page, one violation": ([exe, "hook"], event(page), 0.005),
            "hook, a file the check does not read": ([exe, "hook"], event(notes), 0.002),
            "check <page> --format text": ([exe, "check", page, "--format", "text"], b"", None),
            "--version": ([exe, "--version"], b"", None),
        }
        # The answers are what the targets are about: check them once.
        _, done = timed(*runs["hook, 100 KiB page, one violation"][:2], env)
        assert done.returncode == 0 and done.stdout.startswith(b'{"decision":"block"'), done
        _, done = timed(*runs["hook, a file the check does not read"][:2], env)
        assert done.returncode == 0 and done.stdout == b"" and done.stderr == b"", done

        times = {name: [] for name in runs}
        for round_number in range(WARM_UP + args.rounds):
            for name, (command, stdin_bytes, _) in runs.items():
                elapsed, _ = timed(command, stdin_bytes, env)
                if round_number >= WARM_UP:
                    times[name].append(elapsed)
        missed = False
        for name, (_, _, target) in runs.items():
            median = statistics.median(times[name])
            verdict = ""
            if target is not None:
                ok = median <= target
                missed = missed or not ok
                verdict = " (target %.1f ms: %s)" % (target * 1000, "met" if ok else "MISSED")
            print("%-40s median %.2f ms%s" % (name, median * 1000, verdict))
        return 1 if missed else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    raise SystemExit(main())
