#!/usr/bin/env python3
"""Protocol benchmark: ping throughput, start-up to the first initialize
answer, and peak memory, for velmora-settings and for a minimal server built
on the MCP TypeScript SDK (bench/peer), measured side by side in one run.

Run by hand:  python3 bench/protocol_bench.py --exe build/posix/velmora-settings
(the peer needs `npm ci` in bench/peer first). Figures go to standard output.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
INIT = b'{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}\n'


def ping_run(command, env, count):
    """Seconds for `count` pings piped at once and all answers read, and the
    server's peak RSS in KiB (from /usr/bin/time, which measures only it)."""
    lines = INIT + b"".join(b'{"jsonrpc":"2.0","id":%d,"method":"ping"}\n' % i for i in range(1, count + 1))
    with tempfile.NamedTemporaryFile() as rss_file:
        timed = ["/usr/bin/time", "-o", rss_file.name, "-f", "%M"] + command
        start = time.perf_counter()
        proc = subprocess.run(timed, input=lines, stdout=subprocess.PIPE, env=env, check=False)
        elapsed = time.perf_counter() - start
        rss_kib = int(open(rss_file.name).read().split()[-1])
    answers = proc.stdout.count(b"\n")
    if answers != count + 1:
        raise SystemExit(f"{command[0]}: expected {count + 1} answers, got {answers}")
    return elapsed, rss_kib


def startup_run(command, env):
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    proc.stdin.write(INIT)
    proc.stdin.flush()
    proc.stdout.readline()
    elapsed = time.perf_counter() - start
    proc.stdin.close()
    proc.wait()
    return elapsed


def measure(name, command, env, count, starts):
    ping_seconds, rss_kib = min(ping_run(command, env, count) for _ in range(3))
    startup = statistics.median(startup_run(command, env) for _ in range(starts))
    print(f"{name:18} {count} pings: {ping_seconds * 1000:8.1f} ms "
          f"({count / ping_seconds:10.0f} req/s)  peak RSS {rss_kib / 1024:6.1f} MiB  "
          f"start-up to first answer (median of {starts}): {startup * 1000:6.2f} ms")
    return count / ping_seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--starts", type=int, default=50)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, SETTINGS_DATA_HOME=home)
        ours = measure("velmora-settings", [args.exe], env, args.count, args.starts)
        peer_script = os.path.join(HERE, "peer", "server.mjs")
        if os.path.isdir(os.path.join(HERE, "peer", "node_modules")):
            theirs = measure("SDK stdio server", ["node", peer_script], env, args.count, max(5, args.starts // 5))
            print(f"throughput ratio: {ours / theirs:.1f}x")
        else:
            print("peer not installed: run `npm ci` in bench/peer", file=sys.stderr)


if __name__ == "__main__":
    main()
