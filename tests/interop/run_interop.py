#!/usr/bin/env python3
"""Runs the interop tests: the tool server driven by the MCP client libraries.

    run_interop.py --exe <path> --kind posix|windows --build-dir <dir>

Runs node's test runner on every *.test.mjs file beside this script, one file
at a time, with the server given to the tests through VS_EXE, VS_KIND and
VS_BUILD_DIR. The client libraries come from node_modules here (`npm ci`).
For --kind windows the server is `wine <exe>` in the build tree's prefix; the
prefix and a persistent wineserver are set up through cmake/wine-env.sh (the
ctest fixture does this; run standalone, this script does it and stops the
server again at the end). The last line reads "N passed, M failed"; the exit
status is 1 when any test failed or the tests could not run.
"""

import argparse
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_ENV = os.path.join(HERE, os.pardir, os.pardir, "cmake", "wine-env.sh")
TEST_TIMEOUT_MS = 300000


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Interop tests of velmora-settings with MCP client libraries")
    parser.add_argument("--exe", required=True, help="the built executable")
    parser.add_argument("--kind", required=True, choices=("posix", "windows"))
    parser.add_argument("--build-dir", required=True, help="the build tree (holds the Wine prefix)")
    return parser.parse_args(argv)


def wine_server_up(build_dir):
    """True when the persistent wineserver of the build tree's prefix answers."""
    try:
        st = os.stat(os.path.join(build_dir, "wineprefix"))
    except OSError:
        return False
    path = "/tmp/.wine-%d/server-%x-%x/socket" % (os.getuid(), st.st_dev, st.st_ino)
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.settimeout(2.0)
        probe.connect(path)
        return True
    except OSError:
        return False
    finally:
        probe.close()


def wine_env(action, build_dir):
    status = subprocess.run([WINE_ENV, action, build_dir], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=600, check=False).returncode
    if status != 0:
        raise RuntimeError("cmake/wine-env.sh %s failed (see %s/wine-env.log)" % (action, build_dir))


def counts_from_tap(tap):
    """The pass and fail totals of node's TAP summary, or None when it has none."""
    found = {}
    for name in ("pass", "fail", "cancelled"):
        match = re.search(r"^# %s (\d+)$" % name, tap, re.MULTILINE)
        if match is None:
            return None
        found[name] = int(match.group(1))
    return found["pass"], found["fail"] + found["cancelled"]


def run_node(files, env):
    """Runs the test files; returns (passed, failed)."""
    with tempfile.TemporaryDirectory(prefix="vs-interop-run-") as scratch:
        tap_file = os.path.join(scratch, "results.tap")
        command = ["node", "--test", "--test-concurrency=1", "--test-timeout=%d" % TEST_TIMEOUT_MS,
                   "--test-reporter=tap", "--test-reporter-destination=stdout",
                   "--test-reporter=tap", "--test-reporter-destination=" + tap_file] + files
        sys.stdout.flush()
        status = subprocess.run(command, cwd=HERE, env=env, stdin=subprocess.DEVNULL, check=False).returncode
        tap = ""
        if os.path.exists(tap_file):
            with open(tap_file, encoding="utf-8", errors="replace") as handle:
                tap = handle.read()
    counts = counts_from_tap(tap)
    if counts is None:
        print("interop: node's test runner ended with status %d and no summary" % status)
        return 0, 1
    passed, failed = counts
    if status != 0 and failed == 0:
        print("interop: node's test runner ended with status %d" % status)
        failed = 1
    return passed, failed


def main(argv):
    options = parse_arguments(argv)
    exe = os.path.abspath(options.exe)
    build_dir = os.path.abspath(options.build_dir)
    if not os.path.isfile(exe):
        print("interop: no executable at %s" % exe)
        print("0 passed, 1 failed")
        return 1
    if shutil.which("node") is None or not os.path.isdir(os.path.join(HERE, "node_modules", "@modelcontextprotocol")):
        print("interop: needs node and the client libraries: run `npm ci` in %s" % HERE)
        print("0 passed, 1 failed")
        return 1
    files = sorted(os.path.basename(path) for path in glob.glob(os.path.join(HERE, "*.test.mjs")))

    env = dict(os.environ, VS_EXE=exe, VS_KIND=options.kind, VS_BUILD_DIR=build_dir)
    started_wine = False
    try:
        if options.kind == "windows":
            started_wine = not wine_server_up(build_dir)
            wine_env("ensure", build_dir)
        passed, failed = run_node(files, env)
    finally:
        if started_wine:
            wine_env("cleanup", build_dir)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
