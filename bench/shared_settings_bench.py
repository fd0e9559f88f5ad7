#!/usr/bin/env python3
"""Saving benchmark: what the settings lock and the re-read under it cost.

Measures, for each executable given, 1,000 sequential set_setting saves from
one server (each sent once the previous answer arrived), and the same number
of saves from each of two servers saving the same file at once. With
--before, the figures of an earlier build are printed beside them with the
ratio after / before.

Run by hand:
  python3 bench/shared_settings_bench.py --exe build/posix/velmora-settings \\
      --before /tmp/before/build/posix/velmora-settings
The settings folder is a fresh temporary folder (on the file system of
--folder, default the system's temporary folder); every save is fsynced, so
the figures depend mostly on that file system.
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import threading
import time

KEYS = ["writing.guidance", "website.maxH1Words"]


def save_line(index, key):
    value = '"guidance %d"' % index if key == "writing.guidance" else str(1 + index % 80)
    return ('{"jsonrpc":"2.0","id":%d,"method":"tools/call","params":{"name":"set_setting",'
            '"arguments":{"key":"%s","value":%s,"scope":"global"}}}\n' % (index, key, value)).encode()


def serve_saves(exe, env, key, count, timings):
    """One server, `count` saves one after another; appends the seconds."""
    server = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    start = time.perf_counter()
    for index in range(1, count + 1):
        server.stdin.write(save_line(index, key))
        server.stdin.flush()
        answer = server.stdout.readline()
        if b'"isError":false' not in answer:
            raise SystemExit("%s: save %d failed: %r" % (exe, index, answer[:300]))
    timings.append(time.perf_counter() - start)
    server.stdin.close()
    server.wait()


def run(exe, folder, servers, count):
    """Wall-clock seconds for `servers` servers each saving `count` times."""
    with tempfile.TemporaryDirectory(dir=folder) as data:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SETTINGS_DATA_HOME": data}
        timings = []
        threads = [threading.Thread(target=serve_saves, args=(exe, env, KEYS[i % len(KEYS)], count, timings))
                   for i in range(servers)]
        start = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        return time.perf_counter() - start


def measure(exe, folder, count, repeats):
    one = statistics.median(run(exe, folder, 1, count) for _ in range(repeats))
    two = statistics.median(run(exe, folder, 2, count) for _ in range(repeats))
    return one, two


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True, help="the build to measure")
    parser.add_argument("--before", help="an earlier build to compare with")
    parser.add_argument("--folder", default=None, help="where the settings folders are made")
    parser.add_argument("--count", type=int, default=1000, help="saves per server")
    parser.add_argument("--repeats", type=int, default=3, help="runs per figure (median taken)")
    args = parser.parse_args()

    results = {}
    for name, exe in (("before", args.before), ("after", args.exe)):
        if exe is None:
            continue
        one, two = measure(os.path.abspath(exe), args.folder, args.count, args.repeats)
        results[name] = (one, two)
        print("%-7s one server, %d saves: %8.1f ms (%.3f ms/save)   two servers, %d saves each at once: "
              "%8.1f ms (%.3f ms/save overall)"
              % (name, args.count, one * 1000, one * 1000 / args.count, args.count, two * 1000,
                 two * 1000 / (2 * args.count)))
    if "before" in results:
        (b1, b2), (a1, a2) = results["before"], results["after"]
        print("ratio after/before: one server %.2f, two servers %.2f" % (a1 / b1, a2 / b2))


if __name__ == "__main__":
    main()
