#!/usr/bin/env python3
"""Protocol benchmark: ping throughput, start-up to the first initialize
answer, and peak memory, for velmora-settings and for a minimal server built
on the MCP TypeScript SDK (bench/peer), measured side by side in one run;
then, for velmora-settings alone, the cost of one request in each protocol
era (the handshake era, and 2026-07-28 with its per-request _meta) for the
same methods, and start-up to the first answer of initialize and of
server/discover.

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


STATELESS_META = (b'"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",'
                  b'"io.modelcontextprotocol/clientCapabilities":{"roots":{"listChanged":true}},'
                  b'"io.modelcontextprotocol/clientInfo":{"name":"bench","version":"1"}}')
DISCOVER = b'{"jsonrpc":"2.0","id":0,"method":"server/discover","params":{' + STATELESS_META + b'}}\n'

# name, request line for id %d in the handshake era, the same in 2026-07-28
ERA_REQUESTS = [
    ("tools/list",
     b'{"jsonrpc":"2.0","id":%d,"method":"tools/list"}\n',
     b'{"jsonrpc":"2.0","id":%d,"method":"tools/list","params":{' + STATELESS_META + b'}}\n'),
    ("tools/call get_settings",
     b'{"jsonrpc":"2.0","id":%d,"method":"tools/call","params":{"name":"get_settings","arguments":{}}}\n',
     b'{"jsonrpc":"2.0","id":%d,"method":"tools/call","params":{"name":"get_settings","arguments":{},'
     + STATELESS_META + b'}}\n'),
    ("unknown method",
     b'{"jsonrpc":"2.0","id":%d,"method":"nope"}\n',
     b'{"jsonrpc":"2.0","id":%d,"method":"nope","params":{' + STATELESS_META + b'}}\n'),
]


def batch_run(command, env, first, line, count):
    """Seconds for `first` and then `count` requests made from `line`, piped
    at once, until every answer is read."""
    lines = first + b"".join(line % i for i in range(1, count + 1))
    start = time.perf_counter()
    proc = subprocess.run(command, input=lines, stdout=subprocess.PIPE, env=env, check=False)
    elapsed = time.perf_counter() - start
    answers = proc.stdout.count(b"\n")
    if answers != count + 1:
        raise SystemExit(f"{command[0]}: expected {count + 1} answers, got {answers}")
    return elapsed


def measure_eras(command, env, count, starts):
    """Microseconds per request in each era (the best of three batches, less a
    batch of one to take out the start), and start-up to the first answer."""
    print(f"per-request cost by protocol era ({count} requests a batch, best of 3):")
    for name, legacy, stateless in ERA_REQUESTS:
        cost = {}
        for era, first, line in (("handshake", INIT, legacy), ("2026-07-28", DISCOVER, stateless)):
            batch = min(batch_run(command, env, first, line, count) for _ in range(3))
            alone = min(batch_run(command, env, first, line, 1) for _ in range(3))
            cost[era] = (batch - alone) / (count - 1) * 1e6
        print(f"  {name:24} handshake era {cost['handshake']:6.2f} us   2026-07-28 {cost['2026-07-28']:6.2f} us"
              f"   ({cost['2026-07-28'] / cost['handshake']:4.2f}x)")
    first_answer = {name: statistics.median(startup_run(command, env, line) for _ in range(starts))
                    for name, line in (("initialize", INIT), ("server/discover", DISCOVER))}
    print(f"  start-up to the first answer (median of {starts}): initialize {first_answer['initialize'] * 1000:.2f} ms"
          f"   server/discover {first_answer['server/discover'] * 1000:.2f} ms")


def startup_run(command, env, first=INIT):
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    proc.stdin.write(first)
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
        measure_eras([args.exe], env, args.count, args.starts)
        peer_script = os.path.join(HERE, "peer", "server.mjs")
        if os.path.isdir(os.path.join(HERE, "peer", "node_modules")):
            theirs = measure("SDK stdio server", ["node", peer_script], env, args.count, max(5, args.starts // 5))
            print(f"throughput ratio: {ours / theirs:.1f}x")
        else:
            print("peer not installed: run `npm ci` in bench/peer", file=sys.stderr)


if __name__ == "__main__":
    main()
