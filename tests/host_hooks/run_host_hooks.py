#!/usr/bin/env python3
"""Post-edit hooks with real agent hosts: the hook's answer reaches the model.

    run_host_hooks.py [--hook-command CMD] [--exe PATH] [--install-hooks]
                      [--hosts a,b] [--capture] [--findings] [--strace]
                      [--cache DIR]

Each host (Claude Code, Gemini CLI, Codex CLI, Copilot CLI, from
tests/hosts/node_modules) runs offline in its own scratch home against a
scripted model endpoint on loopback (model_endpoint.py). The endpoint
answers the prompt with a call of the host's own write tool that writes an
HTML page, then records the request that carries the tool's result.

Per host and write tool, with the hook command registered the way the host
keeps hooks (hook_config below, or `velmora-settings install --hooks` with
--install-hooks or once INSTALL_HOOKS is on):
- a page with the blocked term: the reason the hook command gives for the
  host's own event (tests/hook_events/<host>.<tool>.json, its placeholders
  filled in) must be in that request, among the conversation's messages
  (the tool descriptions are not searched: they speak of blocked terms too);
- a clean page: the hook gives no answer, and no reason of ours and no
  "decision" of ours reaches the request;
- the page with the blocked term and no hook registered: nothing of ours.

CMD is a shell command line, by default the stand-in hook (stand_in_hook.py);
for the real one, `--hook-command "<path of velmora-settings> hook"`. `--exe` names the
built velmora-settings, whose `set` stores the blocked term in each scratch
SETTINGS_DATA_HOME. `--capture` rewrites tests/hook_events/ from this run.
`--findings` also runs what is reported rather than asserted: an exit
status 2 answer on standard error, Copilot CLI with a hook in Claude Code's
files and its own format, and the stand-in answering nothing (which must
fail the reaches-the-model check). `--strace` records every connect() of
the hosts and lists addresses other than loopback.

The last line reads "N passed, M failed"; the exit status is 1 when any
check failed.
"""

import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
sys.path.insert(0, HERE)
from agent_hosts import ANSI_ESCAPE, HOSTS_DIR, host_env, hosts_missing  # noqa: E402
from checks import Checks, run  # noqa: E402
from model_endpoint import Anthropic, ChatCompletions, Endpoint, Gemini, Responses  # noqa: E402

EVENTS_DIR = os.path.join(SOURCE_DIR, "tests", "hook_events")
STAND_IN = os.path.join(HERE, "stand_in_hook.py")
HOST_TIMEOUT = 150
BLOCKED = "synergy"

# The hook configuration comes from `velmora-settings install --hooks`,
# which must write exactly the entries of hook_config(); with
# --write-hooks the harness writes them itself for --hook-command (the
# stand-in by default), as it did before the install could.
INSTALL_HOOKS = True

PAGE = "site/index.html"
ABOUT = "site/about.html"
MOVED = "site/team.html"


def page(word):
    return ("<!doctype html>\n<html lang=\"en\">\n<head><title>Welcome</title></head>\n"
            "<body>\n<p>We bring %s to every team.</p>\n</body>\n</html>\n" % word)


def hook_config(host, command, powershell=None):
    """The host's hook file (relative to the scratch home) and its content,
    the entry registering `command` after each write (Copilot's
    `powershell` member: `powershell`, else `command`)."""
    if host == "claude-code":
        entry = {"matcher": "Write|Edit|MultiEdit", "hooks": [{"type": "command", "command": command, "timeout": 30}]}
        return ".claude/settings.json", {"hooks": {"PostToolUse": [entry]}}
    if host == "gemini":
        entry = {"matcher": "write_file|replace",
                 "hooks": [{"name": "velmora-settings", "type": "command", "command": command, "timeout": 30000}]}
        return ".gemini/settings.json", {"hooks": {"AfterTool": [entry]}}
    if host == "codex":
        entry = {"matcher": "apply_patch", "hooks": [{"type": "command", "command": command, "timeout": 30}]}
        return ".codex/hooks.json", {"hooks": {"PostToolUse": [entry]}}
    entry = {"type": "command", "bash": command, "powershell": powershell or command, "timeoutSec": 30}
    return ".copilot/settings.json", {"hooks": {"postToolUse": [entry]}}


def merge(base, more):
    for key, value in more.items():
        if isinstance(value, dict) and isinstance(base.get(key), dict):
            merge(base[key], value)
        else:
            base[key] = value
    return base


class Run:
    """One host run's folders, environment and files."""

    def __init__(self, root, host, cache):
        self.root = root
        self.home = os.path.join(root, "home")
        self.project = os.path.join(root, "project")
        self.data = os.path.join(root, "data")
        self.events = os.path.join(root, "events")
        tmp = os.path.join(root, "tmp")
        # The site folder is there before the page: a host's create tool
        # may not make folders.
        for folder in (self.home, os.path.dirname(self.path(PAGE)), self.data, tmp):
            os.makedirs(folder)
        self.env = host_env(self.home, SETTINGS_DATA_HOME=self.data, TMPDIR=tmp, VS_HOOK_EVENTS=self.events,
                            XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                            XDG_STATE_HOME=os.path.join(self.home, ".local", "state"),
                            XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        if host == "copilot" and cache:
            # The Copilot CLI unpacks itself into its cache on the first run.
            self.env["XDG_CACHE_HOME"] = cache
        self.settings = {}

    def path(self, relative):
        return os.path.join(self.project, relative)

    def write(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as handle:
            handle.write(text)

    def settle(self, relative, content):
        """Adds `content` to the JSON file at `relative` in the home."""
        self.settings[relative] = merge(self.settings.get(relative, {}), content)
        self.write(os.path.join(self.home, relative), json.dumps(self.settings[relative], indent=2) + "\n")

    def captured(self):
        if not os.path.isdir(self.events):
            return []
        names = sorted(os.listdir(self.events), key=lambda name: int(re.sub(r"\D", "", name)))
        return [open(os.path.join(self.events, name), "rb").read() for name in names]


# Each host: its wire format, model, setup of the scratch home for the
# endpoint at `url`, and its command line for a prompt.
class ClaudeCode:
    name, wire, model, tool_names = "claude-code", Anthropic, "claude-sonnet-4-5", ("Write", "Edit")

    @staticmethod
    def setup(run_, url):
        run_.env.update(ANTHROPIC_BASE_URL=url, ANTHROPIC_API_KEY="sk-ant-test-key")
        run_.write(os.path.join(run_.home, ".claude.json"), json.dumps({
            "hasCompletedOnboarding": True, "bypassPermissionsModeAccepted": True,
            "projects": {run_.project: {"hasTrustDialogAccepted": True}}}, indent=2) + "\n")

    @staticmethod
    def command(run_, prompt):
        return ["claude", "-p", prompt, "--permission-mode", "acceptEdits", "--model", ClaudeCode.model]

    @staticmethod
    def script(run_, tool):
        if tool == "Write":
            return [("Write", {"file_path": run_.path(PAGE), "content": page(BLOCKED)})]
        run_.write(run_.path(PAGE), page("results"))
        return [("Read", {"file_path": run_.path(PAGE)}),
                ("Edit", {"file_path": run_.path(PAGE), "old_string": "results", "new_string": BLOCKED})]


class GeminiCli:
    name, wire, model, tool_names = "gemini", Gemini, "gemini-2.5-flash", ("write_file", "replace")

    @staticmethod
    def setup(run_, url):
        run_.env.update(GOOGLE_GEMINI_BASE_URL=url, GEMINI_API_KEY="test-key", GEMINI_CLI_TRUST_WORKSPACE="true")
        run_.settle(".gemini/settings.json", {
            "security": {"auth": {"selectedType": "gemini-api-key"}},
            "general": {"enableAutoUpdate": False, "enableAutoUpdateNotification": False},
            "privacy": {"usageStatisticsEnabled": False},
            "telemetry": {"enabled": False}})

    @staticmethod
    def command(run_, prompt):
        return ["gemini", "-p", prompt, "--yolo", "-m", GeminiCli.model]

    @staticmethod
    def script(run_, tool):
        if tool == "write_file":
            return [("write_file", {"file_path": run_.path(PAGE), "content": page(BLOCKED)})]
        run_.write(run_.path(PAGE), page("results"))
        return [("replace", {"file_path": run_.path(PAGE), "old_string": "results", "new_string": BLOCKED,
                             "instruction": "Name what we bring."})]


class CodexCli:
    name, wire, model, tool_names = "codex", Responses, "gpt-5.5", ("apply_patch",)

    @staticmethod
    def setup(run_, url):
        codex_home = run_.env["CODEX_HOME"]
        run_.write(os.path.join(codex_home, "config.toml"), (
            "model = \"%s\"\nmodel_provider = \"scripted\"\n\n"
            "[model_providers.scripted]\nname = \"scripted\"\nbase_url = \"%s/v1\"\nwire_api = \"responses\"\n"
            "env_key = \"SCRIPTED_API_KEY\"\n\n"
            "[projects.\"%s\"]\ntrust_level = \"trusted\"\n\n"
            "[features]\nplugins = false\napps = false\nremote_plugin = false\n\n"
            "[analytics]\nenabled = false\n") % (CodexCli.model, url, run_.project))
        run_.env["SCRIPTED_API_KEY"] = "test-key"

    @staticmethod
    def command(run_, prompt):
        return ["codex", "exec", "--skip-git-repo-check", "--dangerously-bypass-hook-trust",
                "--dangerously-bypass-approvals-and-sandbox", prompt]

    @staticmethod
    def script(run_, tool):
        run_.write(run_.path(ABOUT), page("results"))
        patch = ("*** Begin Patch\n*** Add File: %s\n%s*** Update File: %s\n*** Move to: %s\n@@\n"
                 "-<p>We bring results to every team.</p>\n+<p>We bring %s to every team.</p>\n*** End Patch\n") % (
            PAGE, "".join("+" + line + "\n" for line in page(BLOCKED).splitlines()), ABOUT, MOVED, BLOCKED)
        return [("apply_patch", {"input": patch})]


class CopilotCli:
    name, wire, model, tool_names = "copilot", ChatCompletions, "gpt-4.1", ("create", "edit")

    @staticmethod
    def setup(run_, url):
        run_.env.update(COPILOT_PROVIDER_BASE_URL=url + "/v1", COPILOT_PROVIDER_API_KEY="test-key",
                        COPILOT_MODEL=CopilotCli.model, COPILOT_OFFLINE="true")

    @staticmethod
    def command(run_, prompt):
        return ["copilot", "-p", prompt, "--allow-all", "--trust-folder"]

    @staticmethod
    def script(run_, tool):
        if tool == "create":
            return [("create", {"path": run_.path(PAGE), "file_text": page(BLOCKED)})]
        run_.write(run_.path(PAGE), page("results"))
        return [("edit", {"path": run_.path(PAGE), "old_str": "results", "new_str": BLOCKED})]


HOSTS = [ClaudeCode, GeminiCli, CodexCli, CopilotCli]
PROMPT = "Write the team page."


def install_hooks(checks, run_, host, exe):
    """Registers the hook with `velmora-settings install --hooks` in the
    scratch home; checks the host's file holds exactly the entry the host
    needs and returns the command it registers (None when it does not)."""
    status, out, err = run([exe, "install", "--hooks", "--host", host.name], timeout=60, cwd=run_.project,
                           env=run_.env)
    if not checks.equal("%s: velmora-settings install --hooks status" % host.name, status, 0):
        print((out + err).decode("utf-8", errors="replace"))
    relative = hook_config(host.name, "")[0]
    try:
        with open(os.path.join(run_.home, relative), encoding="utf-8") as handle:
            entries = json.load(handle)["hooks"]
    except (OSError, ValueError, KeyError) as error:
        checks.expect("%s: hook file %s" % (host.name, relative), False, str(error))
        return None
    event, = hook_config(host.name, "")[1]["hooks"]
    listed = entries.get(event) or [{}]
    command = listed[0].get("bash") or (listed[0].get("hooks") or [{}])[0].get("command")
    # Copilot's `powershell` member runs the program the PowerShell way.
    powershell = listed[0].get("powershell")
    if powershell is not None:
        checks.expect("%s: the powershell member runs the program" % host.name,
                      powershell.startswith("& '%s' hook" % exe.replace("'", "''")), powershell)
    checks.equal("%s: the installed hook entries" % host.name, listed,
                 hook_config(host.name, command, powershell)[1]["hooks"][event])
    return command


def run_host(checks, root, host, tool, command, cache, exe=None, install=False, clean=False, strace=None,
             label=""):
    """Runs `host` on the prompt with the script for `tool`; returns
    (run, endpoint, status, output)."""
    run_ = Run(root, host.name, cache)
    if exe:
        status, out, err = run([exe, "set", "writing.blockedTerms", BLOCKED], timeout=60, env=run_.env)
        checks.equal("velmora-settings set writing.blockedTerms %s" % BLOCKED, status, 0)
    script = host.script(run_, tool)
    if clean:
        script = [(name, json.loads(json.dumps(arguments).replace(BLOCKED, "results")))
                  for name, arguments in script]
    with Endpoint(script, host.model) as endpoint:
        host.setup(run_, "http://127.0.0.1:%d" % endpoint.port)
        run_.hook_command = command
        if command is not None and install:
            run_.hook_command = install_hooks(checks, run_, host, exe)
        elif command is not None:
            relative, content = hook_config(host.name, command)
            run_.settle(relative, content)
        argv = host.command(run_, PROMPT)
        if strace:
            argv = ["strace", "-f", "-qq", "-e", "trace=connect", "-o", strace] + argv
        started = time.monotonic()
        status, out, err = run(argv, timeout=HOST_TIMEOUT, cwd=run_.project, env=run_.env)
        took = time.monotonic() - started
    text = ANSI_ESCAPE.sub("", (out + err).decode("utf-8", errors="replace"))
    print("  $ %s  (%s %s%s, %.1f s, status %r)" % (" ".join(shlex.quote(part) for part in host.command(run_, "…")),
                                                  host.name, tool, label, took, status))
    for line in text.splitlines()[-15:]:
        print("    " + line)
    return run_, endpoint, status, text


def conversation_strings(body, wire, where=""):
    """(location, text) of every string in the conversation part of a request:
    messages, contents or input, with JSON held in a string opened up."""
    part = {Anthropic: "messages", Gemini: "contents", Responses: "input", ChatCompletions: "messages"}[wire]
    found = []

    def walk(value, at):
        if isinstance(value, dict):
            for key, item in value.items():
                walk(item, "%s.%s" % (at, key))
        elif isinstance(value, list):
            for index, item in enumerate(value):
                walk(item, "%s[%d]" % (at, index))
        elif isinstance(value, str):
            found.append((at, value))
            if value[:1] in "{[":
                try:
                    walk(json.loads(value), at + "<json>")
                except ValueError:
                    pass
    walk(body.get(part), part)
    return found


def places(body, wire, text):
    return [(at, value) for at, value in conversation_strings(body, wire) if text in value]


def dashed(path):
    return path.replace(os.sep, "-")


def to_fixture(raw, root):
    """An event with the run's scratch folder as the placeholder @SCRATCH@
    (and its dashed form, as Claude Code names its transcript folders, as
    @SCRATCH_DASHED@)."""
    return raw.decode("utf-8").replace(root, "@SCRATCH@").replace(dashed(root), "@SCRATCH_DASHED@")


def from_fixture(text, root):
    return text.replace("@SCRATCH_DASHED@", dashed(root)).replace("@SCRATCH@", root)


def fixture_path(host, tool):
    return os.path.join(EVENTS_DIR, "%s.%s.json" % (host, tool))


def hook_answer(command, event, run_):
    """What the hook command answers for `event` (text) in the run's folders:
    (status, the answer object or None, standard output, standard error)."""
    process_env = dict(run_.env)
    process_env.pop("VS_HOOK_EVENTS", None)
    process = subprocess.run(["/bin/sh", "-c", command], input=event.encode("utf-8"), capture_output=True,
                             cwd=run_.project, env=process_env, timeout=60)
    out = process.stdout.decode("utf-8", errors="replace")
    try:
        answer = json.loads(out) if out.strip() else None
    except ValueError:
        answer = {"unreadable": out}
    return process.returncode, answer, out, process.stderr.decode("utf-8", errors="replace")


def next_request(endpoint, host):
    following = endpoint.after_last_call(host.wire)
    return following[0] if following else None


def describe(found):
    return "; ".join("%s: %r" % (at, value[:300]) for at, value in found[:3])


def default_hook_command():
    return "%s %s" % (shlex.quote(sys.executable), shlex.quote(STAND_IN))


class Session:
    def __init__(self, options, root):
        self.options = options
        self.root = root
        self.checks = Checks()
        self.count = 0
        self.stand_in = default_hook_command()

    def folder(self, *parts):
        self.count += 1
        return os.path.join(self.root, "%02d-%s" % (self.count, re.sub(r"[^A-Za-z0-9_.-]+", "-", "-".join(parts))))

    def host_run(self, host, tool, command, **more):
        return run_host(self.checks, self.folder(host.name, tool, more.get("label", "").strip(" ,") or "run"),
                        host, tool, command, self.options.cache, self.options.exe, self.options.install_hooks,
                        **more)


def check_host(session, host):
    """The hook's answer reaches the model after each write tool; a clean page
    and a host without the hook get nothing of ours."""
    checks, command = session.checks, session.options.hook_command
    print("=== %s" % host.name)
    reasons = {}
    for tool in host.tool_names:
        run_, endpoint, status, _ = session.host_run(host, tool, command)
        checks.equal("%s %s: host status" % (host.name, tool), status, 0)
        captured = run_.captured()
        if session.options.capture:
            checks.expect("%s %s: one event captured" % (host.name, tool), len(captured) == 1,
                          "%d events" % len(captured))
            if captured:
                os.makedirs(EVENTS_DIR, exist_ok=True)
                with open(fixture_path(host.name, tool), "w", encoding="utf-8", newline="") as handle:
                    handle.write(to_fixture(captured[0], run_.root))
        if not os.path.exists(fixture_path(host.name, tool)):
            checks.expect("%s %s: event sample" % (host.name, tool), False, "no %s (run with --capture)"
                          % fixture_path(host.name, tool))
            continue
        with open(fixture_path(host.name, tool), encoding="utf-8") as handle:
            event = from_fixture(handle.read(), run_.root)
        if run_.hook_command is None:
            continue
        hook_status, answer, out, err = hook_answer(run_.hook_command, event, run_)
        reason = (answer or {}).get("reason") if isinstance(answer, dict) else None
        if not checks.expect("%s %s: the hook blocks the page" % (host.name, tool),
                             hook_status == 0 and answer is not None and answer.get("decision") == "block"
                             and isinstance(reason, str) and reason != "",
                             "status %r, stdout %r, stderr %r" % (hook_status, out, err)):
            continue
        reasons[tool] = (reason, run_.root)
        body = next_request(endpoint, host)
        found = places(body, host.wire, reason) if body else []
        checks.expect("%s %s: the reason reaches the next request" % (host.name, tool), found,
                      "no request after the write" if body is None else "reason %r not in the conversation" % reason)
        if found:
            print("  the reason lands in %s" % describe(found))

    if not reasons:
        return
    tool = host.tool_names[0]
    for label, command_, clean in ((", clean page", command, True), (", no hook", None, False)):
        run_, endpoint, status, _ = session.host_run(host, tool, command_, clean=clean, label=label)
        what = "%s %s%s" % (host.name, tool, label)
        checks.equal("%s: host status" % what, status, 0)
        if run_.hook_command == session.stand_in:
            # The stand-in keeps each event, so its silence below is seen
            # to be an answer of nothing, not a hook that never ran.
            checks.expect("%s: the host ran the hook" % what, len(run_.captured()) == 1,
                          "%d events" % len(run_.captured()))
        if clean:
            with open(fixture_path(host.name, tool), encoding="utf-8") as handle:
                event = from_fixture(handle.read(), run_.root).replace(BLOCKED, "results")
            hook_status, answer, out, err = hook_answer(run_.hook_command or "true", event, run_)
            checks.expect("%s: the hook gives no answer" % what, hook_status == 0 and
                          (answer is None or (isinstance(answer, dict) and "decision" not in answer)),
                          "status %r, stdout %r" % (hook_status, out))
        body = next_request(endpoint, host)
        if not checks.expect("%s: a request after the write" % what, body is not None, "none"):
            continue
        reason, root = reasons.get(tool, (None, None))
        ours = [line.replace(root, run_.root) for line in (reason or "").splitlines() if line.strip()]
        found = [(at, value) for at, value in conversation_strings(body, host.wire)
                 if any(line in value for line in ours) or '"decision"' in value]
        checks.expect("%s: nothing of ours reaches the next request" % what, not found, describe(found))


STAND_IN_LINE = 'STAND-IN-HOOK index.html:5: blocked term "%s"' % BLOCKED
CONNECT = re.compile(r'connect\(\d+, \{sa_family=(AF_[A-Z0-9]+)(?:, sin6?_port=htons\((\d+)\))?'
                     r'(?:, sin_addr=inet_addr\("([^"]+)"\)|.*?inet_pton\(AF_INET6, "([^"]+)")?')


def finding(text):
    print("FINDING %s" % text)


def run_findings(session, chosen):
    """What the hosts do that the checks above do not pin: an answer by exit
    status 2 and standard error, a silent hook (the reaches-the-model check
    must fail on it), and the Copilot CLI with hooks in Claude Code's files."""
    checks, stand_in = session.checks, session.stand_in
    print("=== findings")
    for host in chosen:
        tool = host.tool_names[0]
        for answer in ("exit2", "none"):
            run_, endpoint, status, _ = session.host_run(host, tool, stand_in + " --answer " + answer,
                                                         label=", answer " + answer)
            body = next_request(endpoint, host)
            found = places(body, host.wire, STAND_IN_LINE) if body else []
            if answer == "none":
                checks.expect("%s %s: a silent hook fails the reaches-the-model check" % (host.name, tool),
                              body is not None and not found, describe(found))
            else:
                finding("%s %s, exit 2 + stderr: %s" % (host.name, tool, describe(found) if found else
                                                         "the reason does not reach the next request"))
    if not any(host is CopilotCli for host in chosen):
        return
    claude_entry = hook_config("claude-code", stand_in)[1]
    copilot_own = hook_config("copilot", stand_in)
    project_claude = (".claude/settings.json", claude_entry, "project")
    project_copilot = (".github/hooks/velmora-settings.json", dict(copilot_own[1], version=1), "project")
    for tool in CopilotCli.tool_names:
        cases = [
            ("Claude Code hook in ~/.claude/settings.json", [(".claude/settings.json", claude_entry, "home")]),
            ("Claude Code hook in the project's .claude/settings.json", [project_claude]),
            ("Claude Code's format in ~/.copilot/settings.json", [(copilot_own[0], claude_entry, "home")]),
            ("its own hook and a Claude Code hook in ~/.claude/settings.json",
             [(copilot_own[0], copilot_own[1], "home"), (".claude/settings.json", claude_entry, "home")]),
            ("its own hook in ~/.copilot and the project's .claude/settings.json",
             [(copilot_own[0], copilot_own[1], "home"), project_claude]),
            ("its own project hook and the project's .claude/settings.json", [project_copilot, project_claude]),
            ("its own project hook alone", [project_copilot]),
            ("its own hook answering nothing and the project's .claude/settings.json",
             [(copilot_own[0], hook_config("copilot", stand_in + " --answer none")[1], "home"), project_claude]),
        ]
        for label, files in cases:
            copilot_hook_files(session, tool, label, files)


def copilot_hook_files(session, tool, label, files):
    """Runs the Copilot CLI with hook files [(relative path, content, "home"
    or "project")] and reports how many hook runs there were and what reached
    the next request."""
    folder = session.folder("copilot", tool, "files")
    run_ = Run(folder, "copilot", session.options.cache)
    script = CopilotCli.script(run_, tool)
    with Endpoint(script, CopilotCli.model) as endpoint:
        CopilotCli.setup(run_, "http://127.0.0.1:%d" % endpoint.port)
        for relative, content, where in files:
            if where == "home":
                run_.settle(relative, content)
            else:
                run_.write(os.path.join(run_.project, relative), json.dumps(content, indent=2) + "\n")
        status, out, err = run(CopilotCli.command(run_, PROMPT), timeout=HOST_TIMEOUT, cwd=run_.project,
                               env=run_.env)
    body = next_request(endpoint, CopilotCli)
    found = places(body, ChatCompletions, STAND_IN_LINE) if body else []
    events = run_.captured()
    formats = ["Claude Code's" if b'"hook_event_name"' in raw else "its own" for raw in events]
    finding("copilot %s, %s: status %r, %d hook runs (%s); next request: %s" % (
        tool, label, status, len(events), ", ".join(formats) or "none",
        describe(found) if found else "nothing of ours"))
    if session.options.capture and "format in ~/.copilot" in label and events:
        event = json.loads(events[0])
        name = event.get("tool_name") or event.get("toolName")
        with open(fixture_path("copilot", name), "w", encoding="utf-8", newline="") as handle:
            handle.write(to_fixture(events[0], run_.root))


def run_strace(session, chosen):
    """Every connect() of each host and what it starts, on one run each."""
    print("=== strace")
    for host in chosen:
        tool = host.tool_names[0]
        log = os.path.join(session.root, "strace-%s.log" % host.name)
        session.host_run(host, tool, session.options.hook_command, strace=log, label=", strace")
        addresses = set()
        with open(log, encoding="utf-8", errors="replace") as handle:
            for line in handle:
                match = CONNECT.search(line)
                if match:
                    family, port, address4, address6 = match.groups()
                    addresses.add((family, address4 or address6 or "", port or ""))
        outside = sorted(entry for entry in addresses if entry[0] in ("AF_INET", "AF_INET6")
                         and entry[1] not in ("127.0.0.1", "::1", "::ffff:127.0.0.1"))
        finding("%s connect() addresses: %s" % (host.name, sorted(addresses)))
        session.checks.expect("%s reaches nothing but loopback" % host.name, not outside, repr(outside))


def main(argv):
    parser = argparse.ArgumentParser(description="post-edit hooks with real agent hosts")
    parser.add_argument("--hook-command", default=default_hook_command(),
                        help="the hook command the hosts run (a shell command line); default the stand-in")
    parser.add_argument("--exe", help="velmora-settings, to store the blocked term in each scratch data home")
    parser.add_argument("--hosts", default=",".join(host.name for host in HOSTS))
    parser.add_argument("--cache", help="a folder kept between runs for the Copilot CLI's unpacked package")
    parser.add_argument("--write-hooks", dest="install_hooks", action="store_false",
                        help="write the hosts' hook files here for --hook-command instead of installing")
    parser.add_argument("--install-hooks", action="store_true", default=INSTALL_HOOKS,
                        help="register the hook with `velmora-settings install --hooks` (needs --exe) instead of"
                             " writing the hosts' files here (--hook-command is then not used)")
    parser.add_argument("--capture", action="store_true", help="rewrite tests/hook_events from this run")
    parser.add_argument("--findings", action="store_true")
    parser.add_argument("--strace", action="store_true")
    options = parser.parse_args(argv)
    if options.install_hooks and not options.exe:
        parser.error("--install-hooks needs --exe")
    if options.exe:
        options.exe = os.path.realpath(options.exe)
    checks_ = Checks()
    chosen = [host for host in HOSTS if host.name in options.hosts.split(",")]
    missing = hosts_missing([{"claude-code": "claude"}.get(host.name, host.name) for host in chosen])
    if shutil.which("node") is None or missing:
        checks_.expect("hosts installed", False, "needs node and the hosts: run `npm ci` in %s" % HOSTS_DIR)
        return checks_.summary()
    root = os.path.realpath(tempfile.mkdtemp(prefix="vs-host-hooks-"))
    session = Session(options, root)
    started = time.monotonic()
    try:
        for host in chosen:
            check_host(session, host)
        if options.findings:
            run_findings(session, chosen)
        if options.strace:
            run_strace(session, chosen)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("took %.0f s" % (time.monotonic() - started))
    return session.checks.summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
