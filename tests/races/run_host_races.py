#!/usr/bin/env python3
"""install and uninstall in a loop against a host that saves the same file
meanwhile (see host_writer.mjs), once for a host saving in place and once
for one renaming a new copy into place.

    run_host_races.py --exe <path> [--rounds N] [--seconds S]

Each round alternates install and uninstall, so every run writes the file.
A host file replaced by our entry alone ("lost") fails the run; a newer copy
put back to an older one ("back") is the one write that can be lost when the
host replaces the file in the instant between our last look and our rename:
it is counted and reported, not failed. Native builds only: the loop is
timing-bound and runs for a bounded count and time.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def race(exe, mode, rounds, seconds):
    root = tempfile.mkdtemp(prefix="vs-races-")
    try:
        home = os.path.join(root, "home")
        os.makedirs(os.path.join(home, ".claude"))
        path = os.path.join(home, ".claude.json")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8"}
        writer = subprocess.Popen(["node", os.path.join(HERE, "host_writer.mjs"), mode, path],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        while not os.path.exists(path):
            time.sleep(0.01)
        outcomes = {}
        deadline = time.monotonic() + seconds
        done = 0
        while done < rounds and time.monotonic() < deadline:
            command = "install" if done % 2 == 0 else "uninstall"
            completed = subprocess.run([exe, command, "--host", "claude-code"], env=env, capture_output=True,
                                       timeout=60)
            word = completed.stdout.decode(errors="replace").split("  ")[0].split(": ")[-1]
            if completed.returncode != 0:
                word = "refused: " + completed.stdout.decode(errors="replace").split(": ")[-1].strip()
            outcomes[word] = outcomes.get(word, 0) + 1
            done += 1
        out, _ = writer.communicate(b"", timeout=60)
        counts = json.loads(out)
        counts.update(runs=done, outcomes=outcomes)
        return counts
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--rounds", type=int, default=1000)
    parser.add_argument("--seconds", type=float, default=50)
    args = parser.parse_args()
    if shutil.which("node") is None:
        print("node is not installed; skipped")
        return 77
    failed = False
    for mode in ("in-place", "rename"):
        counts = race(os.path.abspath(args.exe), mode, args.rounds, args.seconds)
        print("%s writer: %d runs, %d host saves, %d lost, %d went back; outcomes %s"
              % (mode, counts["runs"], counts["saves"], counts["lost"], counts["back"],
                 json.dumps(counts["outcomes"], sort_keys=True)))
        if counts["lost"]:
            failed = True
        if counts["runs"] < args.rounds:
            print("  (stopped by the time bound before %d runs)" % args.rounds)
    print("FAILED: a host file was replaced by our entry alone" if failed else "passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
