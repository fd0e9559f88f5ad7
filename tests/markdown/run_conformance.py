#!/usr/bin/env python3
"""Runs the Markdown parser library's own conformance suites against its renderer.

    run_conformance.py --md2html <md2html> --sources <unpacked library sources>

Each suite of the library's test folder (the CommonMark examples, its
coverage and regression examples, one file per extension) runs through the
library's own example runner with md2html and the flags that suite is
written for, then its pathological inputs. The runners' exit status is a
count of failures, which wraps at 256, so their closing count line is what
is read: a suite passes when that line shows examples passed and none
failed or errored. Python writes no byte code into the sources' folder.

The last line reads "N passed, M failed"; the exit status is 1 when a suite
failed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The md2html flags each extension's suite is written for; every other
# suite of the folder (the CommonMark examples, coverage) runs without any.
EXTENSION_FLAGS = {
    "permissive-email-autolinks.txt": ["--fpermissive-email-autolinks"],
    "permissive-url-autolinks.txt": ["--fpermissive-url-autolinks"],
    "permissive-www-autolinks.txt": ["--fpermissive-www-autolinks"],
    "tables.txt": ["--ftables"],
    "strikethrough.txt": ["--fstrikethrough"],
    "tasklists.txt": ["--ftasklists"],
    "latex-math.txt": ["--flatex-math"],
    "wiki-links.txt": ["--fwiki-links", "--ftables"],
    "underline.txt": ["--funderline"],
}
PATHOLOGICAL_RUNNER = "pathological_tests.py"


def suites_in(tests):
    """Every suite file of the folder (all but its licence), with its flags."""
    names = sorted(name for name in os.listdir(tests) if name.endswith(".txt") and name != "LICENSE")
    return [(name, EXTENSION_FLAGS.get(name, [])) for name in names]


def example_runner(tests):
    """The library's runner of example suites: its one *_tests.py besides the pathological one."""
    runners = [name for name in os.listdir(tests) if name.endswith("_tests.py") and name != PATHOLOGICAL_RUNNER]
    if len(runners) != 1:
        sys.exit("expected one example runner in %s, found %s" % (tests, runners))
    return os.path.join(tests, runners[0])

COUNTS = re.compile(r"^(\d+) passed, (\d+) failed, (\d+) errored", re.MULTILINE)


def run_suite(label, command, env):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=600)
    output = result.stdout.decode("utf-8", "replace")
    counts = COUNTS.findall(output)
    if not counts:
        return False, "%s: no count line (exit %d)\n%s" % (label, result.returncode, output[-3000:])
    passed, failed, errored = (int(n) for n in counts[-1])
    summary = "%s: %d passed, %d failed, %d errored" % (label, passed, failed, errored)
    if passed == 0 or failed or errored:
        return False, summary + "\n" + output[-6000:]
    return True, summary


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--md2html", required=True)
    parser.add_argument("--sources", required=True)
    options = parser.parse_args(argv)
    tests = os.path.join(options.sources, "test")
    program = os.path.abspath(options.md2html)
    # The runners split their program line at blanks, so a build folder
    # whose path holds one is reached through a link that has none.
    link_folder = None
    if any(c.isspace() for c in program):
        link_folder = tempfile.mkdtemp(prefix="md2html-")
        os.symlink(program, os.path.join(link_folder, "md2html"))
        program = os.path.join(link_folder, "md2html")
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")

    passed = failed = 0
    runner = example_runner(tests)
    runs = [(name, [sys.executable, runner, "-s", os.path.join(tests, name), "-p", " ".join([program] + flags)])
            for name, flags in suites_in(tests)]
    runs.append(("pathological inputs",
                 [sys.executable, os.path.join(tests, PATHOLOGICAL_RUNNER), "-p", program]))
    try:
        for label, command in runs:
            ok, detail = run_suite(label, command, env)
            print(("PASS " if ok else "FAIL ") + detail)
            if ok:
                passed += 1
            else:
                failed += 1
    finally:
        if link_folder:
            shutil.rmtree(link_folder)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
