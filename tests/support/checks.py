"""What the Python test runners share: a tally of named checks, and running a
command to its end with a time limit."""

import os
import signal
import subprocess
import sys


class Checks:
    """Prints "ok <what>" or "FAIL <what>: <why>" per check and keeps the tally."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def expect(self, what, good, why=""):
        if good:
            self.passed += 1
            print("ok %s" % what)
        else:
            self.failed += 1
            print("FAIL %s: %s" % (what, why))
        sys.stdout.flush()
        return good

    def equal(self, what, actual, expected):
        return self.expect(what, actual == expected, "got %r, expected %r" % (actual, expected))

    def summary(self):
        """Prints the last line, "N passed, M failed"; returns the exit status."""
        print("%d passed, %d failed" % (self.passed, self.failed))
        return 1 if self.failed else 0


def run(command, timeout=600, **options):
    """Runs a command with no input to its end; returns (status, stdout bytes,
    stderr bytes). A command still running after `timeout` seconds is killed
    with everything it started (its own session) and gives status None."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True, **options)
    try:
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out, err
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        return None, out, err + b"\n(killed after %d s)\n" % timeout
