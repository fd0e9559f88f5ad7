"""install --hooks and uninstall --hooks: our post-edit hook beside the tool
server in each host's hook file, every other byte kept; install --check."""

import json
import os
import shutil
import subprocess

from harness import Case, Sandbox, expect_completed, expect_equal
from cases_install import Home, exe_text, line, lines

HOOK_HOSTS = ["claude-code", "codex", "gemini", "copilot"]
NO_HOOKS = ["claude-desktop", "vscode", "cursor", "windsurf", "zed"]

# Each host's hook file holding a hook of the user's in the same event (and
# comments where the host reads them, CR LF in one): what stays byte for byte.
BEFORE = {
    "claude-code": (".claude", "settings.json",
                    b'{\n  "model": "x",\n  "hooks": {\n    "PostToolUse": [\n      {"matcher": "Bash", '
                    b'"hooks": [{"type": "command", "command": "echo mine"}]}\n    ]\n  }\n}\n'),
    "codex": (".codex", "hooks.json",
              b'{\r\n  "hooks": {\r\n    "PostToolUse": [\r\n      {"matcher": "shell", "hooks": []}\r\n    ],\r\n'
              b'    "Stop": []\r\n  }\r\n}\r\n'),
    "gemini": (".gemini", "settings.json",
               b'// mine\n{\n  "hooks": {\n    /* before */\n    "AfterTool": [\n      {"matcher": "x", "hooks": []} '
               b'// keep\n    ]\n  }\n}\n'),
    "copilot": (".copilot", "settings.json",
                b'{\n  "theme": "dark",\n  "hooks": {\n    "postToolUse": [\n      {"type": "command", '
                b'"bash": "echo mine"}\n    ]\n  }\n}\n'),
}
EVENT = {"claude-code": "PostToolUse", "codex": "PostToolUse", "gemini": "AfterTool", "copilot": "postToolUse"}


def posix_command(path):
    return "'%s' hook" % path.replace("'", "'\\''")


def powershell_command(path):
    return "& '%s' hook" % path.replace("'", "''")


def hook_entry(runner, host, path):
    command = powershell_command(path) if runner.windows and host == "gemini" else posix_command(path)
    if host == "copilot":
        return {"type": "command", "bash": posix_command(path), "powershell": powershell_command(path),
                "timeoutSec": 30}
    hook = {"type": "command", "command": command, "timeout": 30}
    matcher = {"claude-code": "Write|Edit|MultiEdit", "codex": "apply_patch", "gemini": "write_file|replace"}[host]
    if host == "gemini":
        hook["name"] = "velmora-settings"
        hook["timeout"] = 30000
    return {"matcher": matcher, "hooks": [hook]}


def without_comments(data):
    text = data.decode()
    out = []
    for raw in text.split("\n"):
        out.append(raw.split("//")[0] if "// " in raw else raw)
    return json.loads("\n".join(out).replace("/* before */", ""))


def expect_given_back(label, host, data):
    """The file as it was; gemini's, which also holds the server, as it was
    up to the end of its hooks member."""
    if host == "gemini":
        expect_equal(label, data[:len(BEFORE[host][2]) - 3], BEFORE[host][2][:-3])
    else:
        expect_equal(label, data, BEFORE[host][2])


def hook_file(home, host):
    folder, name, _ = BEFORE[host]
    return os.path.join(home.home, folder, name)


def every_hook_host_case(runner):
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            for host in HOOK_HOSTS:
                home.make_found(host)
                with open(hook_file(home, host), "wb") as handle:
                    handle.write(BEFORE[host][2])
            for host in HOOK_HOSTS:
                shown = runner.native(hook_file(home, host))
                check = home.run(["install", "--check", "--hooks", "--host", host])
                expect_equal(host + " --check before install", check.status, 1)
                expect_equal(host + " file after --check", open(hook_file(home, host), "rb").read(), BEFORE[host][2])
                result = home.run(["install", "--hooks", "--host", host])
                expect_completed(result, status=0, stderr=b"", stdout=lines(
                    line(host, "added", home.shown(host)), line(host + " hook", "added", shown),
                    "Restart %s to load the change.\n" % host))
                data = open(hook_file(home, host), "rb").read()
                document = without_comments(data)
                before = without_comments(BEFORE[host][2])
                listed = document["hooks"][EVENT[host]]
                expect_equal(host + " event array", listed,
                             before["hooks"][EVENT[host]] + [hook_entry(runner, host, exe_text(runner))])
                if host == "codex":
                    expect_equal(host + " CR LF kept", data.count(b"\r\n"), data.count(b"\n"))
                again = home.run(["install", "--check", "--hooks", "--host", host])
                expect_completed(again, status=0, stderr=b"", stdout=lines(
                    line(host, "unchanged", home.shown(host)), line(host + " hook", "unchanged", shown)))
                off = home.run(["uninstall", "--hooks", "--host", host])
                expect_completed(off, status=0, stderr=b"", stdout=lines(
                    line(host + " hook", "removed", shown), "Restart %s to load the change.\n" % host))
                expect_given_back(host + " file after uninstall --hooks", host, open(hook_file(home, host), "rb").read())
                server = home.run(["install", "--check", "--host", host])
                expect_equal(host + " server still registered", server.status, 0)
                home.run(["install", "--hooks", "--host", host])
                removed = home.run(["uninstall", "--host", host])
                expect_completed(removed, status=0, stderr=b"", stdout=lines(
                    line(host, "removed", home.shown(host)), line(host + " hook", "removed", shown),
                    "Restart %s to load the change.\n" % host))
                expect_given_back(host + " file after uninstall", host, open(hook_file(home, host), "rb").read())
    return Case("install hooks/every hook host/other hooks kept, check, again, uninstall", body,
                input="each host's hook file holding a hook of the user's")


def other_hosts_case(runner):
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            args = ["install", "--hooks"]
            for host in NO_HOOKS:
                home.make_found(host)
                args += ["--host", host]
            result = home.run(args)
            expected = []
            for host in NO_HOOKS:
                expected += [line(host, "added", home.shown(host)), "%s: no hooks\n" % host]
            expect_equal("status", result.status, 0)
            expect_equal("lines", result.stdout.decode().splitlines(True)[:len(expected)], expected)
            plain = home.run(["uninstall"] + args[2:])
            expect_equal("plain uninstall prints no hook line", b"hook" in plain.stdout, False)
    return Case("install hooks/hosts without hooks/no hooks", body, input="claude-desktop, vscode, cursor, windsurf, zed")


def broken_and_project_cases(runner):
    def broken():
        with Sandbox(runner) as box:
            home = Home(box)
            home.make_found("claude-code")
            path = hook_file(home, "claude-code")
            with open(path, "wb") as handle:
                handle.write(b'{\n  "hooks": {\n    "PostToolUse": [1,,]\n  }\n}\n')
            for args in (["install", "--check", "--hooks"], ["install", "--hooks"]):
                result = home.run(args + ["--host", "claude-code"])
                expect_equal(" ".join(args) + " status", result.status, 1)
                expect_equal(" ".join(args) + " refusal", ("claude-code hook: refused  %s:3:" % runner.native(path))
                             in result.stdout.decode(), True)
            expect_equal("file kept", open(path, "rb").read(), b'{\n  "hooks": {\n    "PostToolUse": [1,,]\n  }\n}\n')

    def project():
        with Sandbox(runner) as box:
            home = Home(box)
            project = box.path("project")
            os.makedirs(project)
            result = home.run(["install", "--hooks", "--project", runner.native(project), "--host", "copilot"])
            expect_equal("status", result.status, 0)
            own = os.path.join(project, ".github", "hooks", "velmora-settings.json")
            expect_equal("our own file", json.load(open(own)),
                         {"version": 1, "hooks": {"postToolUse": [hook_entry(runner, "copilot", exe_text(runner))]}})
            home.run(["uninstall", "--project", runner.native(project), "--host", "copilot"])
            expect_equal("our own file deleted", os.path.exists(own), False)
    return [Case("install hooks/broken hook file/refused with its position", broken, input="a comma twice"),
            Case("install hooks/project/copilot's own file created and deleted", project, input="--project")]


def shell_case(runner):
    """The POSIX command line runs our program through a real shell from a
    folder whose name holds spaces, quotes and non-ASCII; moved, the entry
    is updated, never doubled."""
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            home.make_found("claude-code")
            folder = box.path("it's a \"dir\" Ünal $HOME `x`")
            os.makedirs(folder)
            exe = os.path.join(folder, "velmora-settings")
            shutil.copy2(os.path.realpath(runner.exe), exe)
            home.run(["install", "--hooks", "--host", "claude-code"])
            completed = subprocess.run([exe, "install", "--hooks", "--host", "claude-code"], capture_output=True,
                                       env={**os.environ, **{k: v for k, v in home.env().items() if v is not None}})
            shown = runner.native(hook_file(home, "claude-code"))
            expect_equal("moved: updated", completed.stdout.decode().splitlines()[1],
                         "claude-code hook: updated  %s (was %s)" % (shown, posix_command(exe_text(runner))))
            document = json.load(open(hook_file(home, "claude-code")))
            listed = document["hooks"]["PostToolUse"]
            expect_equal("one entry", len(listed), 1)
            command = listed[0]["hooks"][0]["command"]
            with open(exe, "w") as handle:
                handle.write("#!/bin/sh\nprintf '%s|' \"$0\" \"$@\"\n")
            os.chmod(exe, 0o755)
            ran = subprocess.run(["/bin/sh", "-c", command], capture_output=True)
            expect_equal("what the shell ran", ran.stdout.decode(), "%s|hook|" % exe)
    return Case("install hooks/POSIX command line/through /bin/sh from an awkward folder", body,
                input="spaces, quotes, non-ASCII", skip="POSIX only" if runner.windows else None)


def cases(runner):
    return [every_hook_host_case(runner), other_hosts_case(runner)] + broken_and_project_cases(runner) + [
        shell_case(runner)]
