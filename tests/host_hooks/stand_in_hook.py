#!/usr/bin/env python3
"""A stand-in post-edit hook: reads one hook event on standard input, finds
the files the event says were written, and answers for a file that holds
the blocked term.

    stand_in_hook.py [--answer block|exit2|none]

block (the default) prints {"decision":"block","reason":...} and exits 0;
exit2 writes the reason to standard error and exits 2; none prints nothing,
so a check that the answer reaches the model can be seen to fail. When
VS_HOOK_EVENTS names a folder, each event is also kept there as it came,
one file per call (event-<n>.json).
"""

import json
import os
import re
import sys

BLOCKED = "synergy"
MARKER = "STAND-IN-HOOK"


def tool_input(event):
    """The tool's arguments, also when a host sends them as JSON text."""
    arguments = event.get("tool_input", event.get("toolArgs"))
    if isinstance(arguments, str):
        try:
            arguments = json.loads(arguments)
        except ValueError:
            arguments = {"command": arguments}
    return arguments if isinstance(arguments, dict) else {}


def written_paths(event):
    arguments = tool_input(event)
    cwd = event.get("cwd") or os.getcwd()
    paths = [arguments[key] for key in ("file_path", "path") if isinstance(arguments.get(key), str)]
    patch = arguments.get("command", arguments.get("input"))
    if isinstance(patch, list):
        patch = "\n".join(str(part) for part in patch)
    if isinstance(patch, str):
        paths += re.findall(r"^\*\*\* (?:Add File|Update File|Move to): (.+)$", patch, re.MULTILINE)
    return [os.path.join(cwd, path) for path in paths]


def main(argv):
    answer = argv[argv.index("--answer") + 1] if "--answer" in argv else "block"
    raw = sys.stdin.buffer.read()
    folder = os.environ.get("VS_HOOK_EVENTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        number = len(os.listdir(folder)) + 1
        with open(os.path.join(folder, "event-%d.json" % number), "wb") as handle:
            handle.write(raw)
    try:
        event = json.loads(raw)
    except ValueError:
        return 0
    lines = []
    for path in written_paths(event):
        try:
            with open(path, encoding="utf-8") as handle:
                text = handle.read()
        except OSError:
            continue
        for number, line in enumerate(text.splitlines(), 1):
            if BLOCKED in line.lower():
                lines.append("%s %s:%d: blocked term \"%s\"" % (MARKER, os.path.basename(path), number, BLOCKED))
    if not lines or answer == "none":
        return 0
    reason = "\n".join(lines)
    if answer == "exit2":
        sys.stderr.write(reason + "\n")
        return 2
    sys.stdout.write(json.dumps({"decision": "block", "reason": reason}) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
