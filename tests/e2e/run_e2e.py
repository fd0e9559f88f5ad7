#!/usr/bin/env python3
"""Runs the black-box suite against one built executable.

    run_e2e.py --exe <path> --kind posix|windows --build-dir <dir> [--filter TEXT]

Every cases_*.py module beside this file contributes cases (see harness.py).
Each failing case is printed with its input; skipped cases are listed with
their reasons together before the last line, which reads "N passed,
M failed, K skipped". The exit status is 1 when any case
failed, and ALL_SKIPPED (which ctest reports as "Skipped") when cases were
selected and every one of them was skipped.
"""

import argparse
import glob
import importlib
import os
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import harness  # noqa: E402

ALL_SKIPPED = 77


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="End-to-end suite of velmora-settings")
    parser.add_argument("--exe", required=True, help="the built executable")
    parser.add_argument("--kind", required=True, choices=("posix", "windows"))
    parser.add_argument("--build-dir", required=True, help="the build tree (holds the Wine prefix)")
    parser.add_argument("--filter", default="", help="run only cases whose name contains this text")
    parser.add_argument("--verbose", action="store_true", help="print every case as it runs")
    return parser.parse_args(argv)


def collect_cases(runner):
    cases = []
    for path in sorted(glob.glob(os.path.join(HERE, "cases_*.py"))):
        module = importlib.import_module(os.path.splitext(os.path.basename(path))[0])
        cases.extend(module.cases(runner))
    seen = set()
    for case in cases:
        if case.name in seen:
            raise RuntimeError("two cases are named %s" % case.name)
        seen.add(case.name)
    return cases


def report_failure(case, message):
    print("FAIL %s" % case.name)
    if case.input:
        for line in str(case.input).splitlines() or [""]:
            print("  input: %s" % line)
    for line in message.rstrip("\n").splitlines():
        print("    %s" % line)
    sys.stdout.flush()


def run_case(case, verbose):
    """Returns "passed", "failed" or "skipped"."""
    if case.skip:
        return "skipped"
    started = time.monotonic()
    try:
        case.body()
    except harness.CaseFailure as failure:
        report_failure(case, str(failure))
        return "failed"
    except Exception:  # a broken case or harness counts as a failure, never a pass
        report_failure(case, "error in the case itself:\n" + traceback.format_exc())
        return "failed"
    if verbose:
        print("ok   %s (%.2fs)" % (case.name, time.monotonic() - started))
    return "passed"


def main(argv):
    options = parse_arguments(argv)
    if not os.path.isfile(options.exe):
        print("e2e: no executable at %s" % options.exe, file=sys.stderr)
        return 2
    runner = harness.Runner(options.exe, options.kind, options.build_dir)
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    skipped = []
    try:
        cases = [case for case in collect_cases(runner) if options.filter in case.name]
        for case in cases:
            outcome = run_case(case, options.verbose)
            counts[outcome] += 1
            if outcome == "skipped":
                skipped.append(case)
    finally:
        runner.close()
    for case in skipped:
        print("SKIP %s: %s" % (case.name, case.skip))
    print("%d passed, %d failed, %d skipped" % (counts["passed"], counts["failed"], counts["skipped"]))
    if counts["failed"]:
        return 1
    return ALL_SKIPPED if cases and counts["skipped"] == len(cases) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
