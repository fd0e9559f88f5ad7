#!/usr/bin/env python3
"""Registers the tool server with real agent hosts and asks the hosts about it.

    run_hosts.py --exe <path>

The hosts come from node_modules here (`npm ci`): Claude Code, Gemini CLI,
Codex CLI, and jsonc-parser, the parser VS Code reads its files with. Each
scenario builds a scratch home (HOME, XDG_CONFIG_HOME, CODEX_HOME,
COPILOT_HOME and SETTINGS_DATA_HOME point into a folder made in the system's
temporary folder, outside any git repository, since Claude Code keeps a
project's trust under the top folder of the repository that holds it) that
already holds the user's own settings, marks the scratch project folder
trusted the way each host keeps that, runs `velmora-settings install` and
then:

- `claude mcp list` and `gemini mcp list` must report the server connected;
- `codex mcp list --json` must list it with the executable's path, no
  arguments and the SETTINGS_DATA_HOME the install ran with;
- the VS Code and Zed files must parse with jsonc-parser and hold the entry
  beside what the user had.

A second `install` must change nothing, and after `uninstall` the hosts must
still read their files and no longer list the server. Claude Code must also
reach the server over the stateless protocol era: the server's input,
recorded by a relay, must hold a server/discover naming 2026-07-28 and no
initialize. Every verdict is shown
to be able to fail in the same run: each host file also names the server
under another name with a command that does not exist, which Claude Code and
Gemini CLI must report as not connected; Codex must refuse a broken
config.toml; jsonc-parser must report errors in a broken file.

The hosts run offline: the environment is built from nothing (no API keys,
no login), with their update checks and telemetry switched off, and every
host command is killed after a time limit. The last line reads
"N passed, M failed"; the exit status is 1 when any check failed.
"""

import argparse
import base64
import json
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
RELAY = os.path.join(SOURCE_DIR, "tests", "interop", "relay.mjs")
STATELESS_REVISION = "2026-07-28"
VERSION_KEY = "io.modelcontextprotocol/protocolVersion"
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
from agent_hosts import ANSI_ESCAPE, host_env, hosts_missing  # noqa: E402
from checks import Checks, run  # noqa: E402

NAME = "velmora-settings"
MOVED = "velmora-settings-moved"
HOST_TIMEOUT = 180

class Scratch:
    """One scenario's folders and the environment the hosts and the install see."""

    def __init__(self, root, exe):
        self.exe = exe
        self.moved = exe + ".moved"
        self.home = os.path.join(root, "home")
        self.project = os.path.join(root, "project")
        self.data = os.path.join(root, "data")
        for folder in (self.home, self.project, self.data):
            os.makedirs(folder)
        self.env = host_env(self.home, SETTINGS_DATA_HOME=self.data)

    def write(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as handle:
            handle.write(text)

    def host(self, command, what):
        """Runs a host command in the project folder; returns (status, text of
        standard output and standard error together, text of standard output)."""
        status, out, err = run(command, timeout=HOST_TIMEOUT, cwd=self.project, env=self.env)
        out = ANSI_ESCAPE.sub("", out.decode("utf-8", errors="replace"))
        text = out + ANSI_ESCAPE.sub("", err.decode("utf-8", errors="replace"))
        print("  $ %s  (%s)" % (" ".join(command), what))
        for line in text.splitlines():
            print("    " + line)
        return status, text, out


# The user's own files before the install. Each holds what a user keeps
# there (comments, trailing commas, other settings) and the server under
# another name with a command that does not exist.
def claude_moved_entry(scratch):
    return {"args": [], "command": scratch.moved, "env": {}, "type": "stdio"}


def seed_home(scratch, servers_in_home):
    """Files of the scratch home: trust marks, offline settings, and (for the
    user scenario) the moved server in each user file."""
    claude = {"projects": {scratch.project: {"hasTrustDialogAccepted": True,
                                            "enabledMcpjsonServers": [NAME, MOVED]}}}
    if servers_in_home:
        claude["mcpServers"] = {MOVED: claude_moved_entry(scratch)}
    scratch.write(os.path.join(scratch.home, ".claude.json"), json.dumps(claude, indent=2) + "\n")
    gemini = {"general": {"enableAutoUpdate": False, "enableAutoUpdateNotification": False},
              "privacy": {"usageStatisticsEnabled": False}}
    if servers_in_home:
        gemini["mcpServers"] = {MOVED: {"args": [], "command": scratch.moved}}
    scratch.write(os.path.join(scratch.home, ".gemini", "settings.json"), json.dumps(gemini, indent=2) + "\n")
    scratch.write(os.path.join(scratch.home, ".gemini", "trustedFolders.json"),
                  json.dumps({scratch.project: "TRUST_FOLDER"}, indent=2) + "\n")
    codex = ("# Kept as the user wrote it.\n"
             "[projects.\"%s\"]\n"
             "trust_level = \"trusted\"\n" % scratch.project)
    if servers_in_home:
        codex += codex_moved_table(scratch)
    scratch.write(os.path.join(scratch.home, ".codex", "config.toml"), codex)


def codex_moved_table(scratch):
    return "\n[mcp_servers.%s]\ncommand = '%s'\nargs = []\n" % (MOVED, scratch.moved)


VSCODE_SEED = """// Servers this user runs in every workspace.
{
  "servers": {
    "other": { "type": "stdio", "command": "other-server", "args": [], }, // the user's own
  },
}
"""
ZED_SEED = """// Zed settings
{
  "theme": "One Dark", // kept
  "context_servers": {},
}
"""


def seed_user_scenario(scratch):
    """Host files in the home folder; returns each checked host's file."""
    seed_home(scratch, servers_in_home=True)
    files = {
        "claude-code": os.path.join(scratch.home, ".claude.json"),
        "vscode": os.path.join(scratch.home, ".config", "Code", "User", "mcp.json"),
        "codex": os.path.join(scratch.home, ".codex", "config.toml"),
        "gemini": os.path.join(scratch.home, ".gemini", "settings.json"),
        "zed": os.path.join(scratch.home, ".config", "zed", "settings.json"),
    }
    scratch.write(files["vscode"], VSCODE_SEED)
    scratch.write(files["zed"], ZED_SEED)
    return files


def seed_project_scenario(scratch):
    """Host files in the project folder; returns each checked host's file."""
    seed_home(scratch, servers_in_home=False)
    files = {
        "claude-code": os.path.join(scratch.project, ".mcp.json"),
        "vscode": os.path.join(scratch.project, ".vscode", "mcp.json"),
        "codex": os.path.join(scratch.project, ".codex", "config.toml"),
        "gemini": os.path.join(scratch.project, ".gemini", "settings.json"),
        "zed": os.path.join(scratch.project, ".zed", "settings.json"),
    }
    scratch.write(files["claude-code"],
                  json.dumps({"mcpServers": {MOVED: claude_moved_entry(scratch)}}, indent=2) + "\n")
    scratch.write(files["gemini"], json.dumps({"mcpServers": {MOVED: {"args": [], "command": scratch.moved}}},
                                              indent=2) + "\n")
    scratch.write(files["codex"], codex_moved_table(scratch).lstrip("\n"))
    scratch.write(files["vscode"], VSCODE_SEED)
    scratch.write(files["zed"], ZED_SEED)
    return files


SCENARIOS = [
    # (name, seeding, install arguments after the command word)
    ("user", seed_user_scenario, lambda scratch: []),
    ("project", seed_project_scenario, lambda scratch: ["--project", scratch.project]),
]


# Verdicts on what the hosts print.
def claude_line(name, command, state):
    return "%s: %s - %s" % (name, command, state)


def gemini_line(mark, name, command, state):
    return "%s %s: %s  (stdio) - %s" % (mark, name, command, state)


def listed_names(text, prefix_of_name):
    """Server names of the lines `<prefix><name>: ...` of a host's listing."""
    names = []
    for line in text.splitlines():
        match = re.match(re.escape(prefix_of_name) + r"([A-Za-z0-9_.-]+): ", line)
        if match:
            names.append(match.group(1))
    return sorted(names)


def check_claude(checks, scratch, registered):
    status, text, _ = scratch.host(["claude", "mcp", "list"], "Claude Code")
    lines = text.splitlines()
    checks.equal("claude mcp list status", status, 0)
    checks.equal("claude mcp list servers", listed_names(text, ""), sorted([NAME, MOVED] if registered else [MOVED]))
    if registered:
        checks.expect("claude: %s connected" % NAME, claude_line(NAME, scratch.exe, "✔ Connected") in lines,
                      "no line %r" % claude_line(NAME, scratch.exe, "✔ Connected"))
    failed = claude_line(MOVED, scratch.moved, "✘ Failed to connect")
    checks.expect("claude: %s not connected" % MOVED, any(line.startswith(failed) for line in lines),
                  "no line starting %r" % failed)


def check_gemini(checks, scratch, registered):
    status, text, _ = scratch.host(["gemini", "mcp", "list"], "Gemini CLI")
    lines = text.splitlines()
    checks.equal("gemini mcp list status", status, 0)
    names = sorted(listed_names(text, "✓ ") + listed_names(text, "✗ "))
    checks.equal("gemini mcp list servers", names, sorted([NAME, MOVED] if registered else [MOVED]))
    if registered:
        connected = gemini_line("✓", NAME, scratch.exe, "Connected")
        checks.expect("gemini: %s connected" % NAME, connected in lines, "no line %r" % connected)
    disconnected = gemini_line("✗", MOVED, scratch.moved, "Disconnected")
    checks.expect("gemini: %s not connected" % MOVED, disconnected in lines, "no line %r" % disconnected)


def check_codex(checks, scratch, registered):
    status, _, out = scratch.host(["codex", "mcp", "list", "--json"], "Codex CLI")
    checks.equal("codex mcp list status", status, 0)
    try:
        listed = {server["name"]: server for server in json.loads(out)}
    except (ValueError, KeyError, TypeError) as error:
        checks.expect("codex mcp list output", False, str(error))
        return
    checks.equal("codex mcp list servers", sorted(listed), sorted([NAME, MOVED] if registered else [MOVED]))
    if registered and NAME in listed:
        transport = listed[NAME]["transport"]
        checks.equal("codex: %s command" % NAME,
                     (listed[NAME]["enabled"], transport["type"], transport["command"], transport["args"],
                      transport["env"]),
                     (True, "stdio", scratch.exe, [], {"SETTINGS_DATA_HOME": scratch.data}))


def read_jsonc(paths):
    status, out, err = run(["node", os.path.join(HERE, "read_jsonc.mjs")] + paths, timeout=HOST_TIMEOUT)
    if status != 0:
        raise RuntimeError("read_jsonc.mjs: %s" % err.decode(errors="replace"))
    return [json.loads(line) for line in out.decode().splitlines()]


def check_jsonc_files(checks, scratch, vscode, zed, registered):
    vscode_read, zed_read = read_jsonc([vscode, zed])
    env = {"SETTINGS_DATA_HOME": scratch.data}
    servers = {"other": {"type": "stdio", "command": "other-server", "args": []}}
    context_servers = {}
    if registered:
        servers[NAME] = {"args": [], "command": scratch.exe, "env": env, "type": "stdio"}
        context_servers[NAME] = {"args": [], "command": scratch.exe, "env": env}
    checks.equal("vscode file as VS Code reads it", (vscode_read["errors"], vscode_read["value"]),
                 ([], {"servers": servers}))
    checks.equal("zed file as jsonc-parser reads it", (zed_read["errors"], zed_read["value"]),
                 ([], {"theme": "One Dark", "context_servers": context_servers}))


def check_hosts(checks, scratch, files, registered):
    check_claude(checks, scratch, registered)
    check_gemini(checks, scratch, registered)
    check_codex(checks, scratch, registered)
    check_jsonc_files(checks, scratch, files["vscode"], files["zed"], registered)


def velmora(checks, scratch, arguments, files, outcome):
    """Runs velmora-settings; its status must be 0 and its report must give
    each checked host's file with the outcome."""
    status, out, err = run([scratch.exe] + arguments, timeout=HOST_TIMEOUT, cwd=scratch.project, env=scratch.env)
    print("  $ velmora-settings %s" % " ".join(arguments))
    lines = (out + err).decode("utf-8", errors="replace").splitlines()
    for line in lines:
        print("    " + line)
    what = "velmora-settings %s" % arguments[0]
    checks.equal("%s status" % what, status, 0)
    for host, path in files.items():
        line = "%s: %s  %s" % (host, outcome, path)
        checks.expect("%s: %s" % (what, line), line in lines, "no such line")


def run_scenario(checks, root, exe, name, seed, arguments):
    print("=== %s" % name)
    scratch = Scratch(os.path.join(root, name), exe)
    files = seed(scratch)
    extra = arguments(scratch)
    velmora(checks, scratch, ["install"] + extra, files, "added")
    check_hosts(checks, scratch, files, registered=True)
    velmora(checks, scratch, ["install"] + extra, files, "unchanged")
    velmora(checks, scratch, ["uninstall"] + extra, files, "removed")
    check_hosts(checks, scratch, files, registered=False)


def read_relay_records(folder):
    """Every request (a message with an id) the server was sent, over all its
    starts, each with the server's answer to it."""
    exchanges = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as handle:
            record = json.load(handle)
        sent = [json.loads(line) for line in base64.b64decode(record["stdin"]).decode("utf-8").splitlines()
                if line.strip()]
        answers = [json.loads(line) for line in base64.b64decode(record["stdout"]).decode("utf-8").splitlines()]
        requests = [message for message in sent if isinstance(message, dict) and "id" in message]
        exchanges.extend(zip(requests, answers + [None] * (len(requests) - len(answers))))
    return exchanges


def check_claude_exchange(checks, root, exe):
    """Claude Code connects without the handshake: the server it starts (through
    a relay that records the server's input and output) is sent server/discover
    for 2026-07-28, answers it with a result, and is never sent initialize."""
    print("=== Claude Code's exchange with the server")
    scratch = Scratch(os.path.join(root, "exchange"), exe)
    seed_home(scratch, servers_in_home=False)
    records = os.path.join(scratch.data, "records")
    os.makedirs(records)
    entry = {"type": "stdio", "command": shutil.which("node"),
             "args": [RELAY, os.path.join(records, "{pid}.json"), exe], "env": {}}
    scratch.write(os.path.join(scratch.project, ".mcp.json"), json.dumps({"mcpServers": {NAME: entry}}, indent=2))
    _, text, _ = scratch.host(["claude", "mcp", "list"], "Claude Code, the server behind a relay")
    connected = [line for line in text.splitlines() if line.startswith(NAME + ": ")]
    checks.expect("claude: %s behind the relay connected" % NAME,
                  len(connected) == 1 and connected[0].endswith("- ✔ Connected"), "lines %r" % connected)
    exchanges = read_relay_records(records)
    methods = [request.get("method") for request, _ in exchanges]
    print("    requests the server was sent: %s" % methods)
    discover = [(request, answer) for request, answer in exchanges if request.get("method") == "server/discover"
                and ((request.get("params") or {}).get("_meta") or {}).get(VERSION_KEY) == STATELESS_REVISION]
    checks.expect("claude: probes with server/discover for %s" % STATELESS_REVISION, discover != [],
                  "requests %r" % methods)
    checks.expect("claude: server/discover answered with a result",
                  all(answer is not None and "result" in answer for _, answer in discover),
                  "answers %r" % [answer for _, answer in discover])
    checks.expect("claude: no fallback to initialize", "initialize" not in methods, "requests %r" % methods)


def check_verdicts_can_fail(checks, root):
    """Codex refuses a broken config.toml and jsonc-parser reports a broken
    file, so their good verdicts above mean something."""
    print("==== broken files")
    scratch = Scratch(os.path.join(root, "broken"), "/nonexistent/velmora-settings")
    scratch.write(os.path.join(scratch.home, ".codex", "config.toml"), "[mcp_servers.%s\ncommand = 'x'\n" % NAME)
    status, _, _ = scratch.host(["codex", "mcp", "list", "--json"], "Codex CLI, broken config.toml")
    checks.expect("codex refuses a broken config.toml", status not in (0, None), "status %r" % status)
    broken = os.path.join(scratch.project, "broken.json")
    scratch.write(broken, '{\n  "servers": { "a": {} "b": {} },\n}\n')
    (read,) = read_jsonc([broken])
    checks.equal("jsonc-parser reports a broken file", read["errors"], ["CommaExpected at 25"])


def main(argv):
    parser = argparse.ArgumentParser(description="velmora-settings install against real agent hosts")
    parser.add_argument("--exe", required=True, help="the built executable")
    options = parser.parse_args(argv)
    checks = Checks()
    # The path the install writes is the executable's own, links resolved.
    exe = os.path.realpath(options.exe)
    missing = hosts_missing(("claude", "gemini", "codex"))
    if shutil.which("node") is None or missing or not os.path.isdir(os.path.join(HERE, "node_modules", "jsonc-parser")):
        checks.expect("hosts installed", False, "needs node and the hosts: run `npm ci` in %s" % HERE)
        return checks.summary()
    root = os.path.realpath(tempfile.mkdtemp(prefix="vs-hosts-"))
    try:
        for name, seed, arguments in SCENARIOS:
            run_scenario(checks, root, exe, name, seed, arguments)
        check_claude_exchange(checks, root, exe)
        check_verdicts_can_fail(checks, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
