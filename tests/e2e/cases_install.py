"""install and uninstall: every agent host's file in a scratch home, edited
byte for byte; --help and --version."""

import os
import shutil
import subprocess
import sys
import threading
import time

from harness import Case, Sandbox, expect_completed, expect_equal, json_text, pretty

HOSTS = ["claude-desktop", "claude-code", "vscode", "cursor", "windsurf", "codex", "gemini", "copilot", "zed"]
MEMBER = {"vscode": "servers", "zed": "context_servers", "codex": "mcp_servers"}
RESTART_ALL = ("Restart claude-desktop, claude-code, cursor, windsurf, codex, gemini, copilot to load the change; "
               "quit claude-desktop completely first (from its tray or menu bar icon), since while it runs it "
               "writes its own copy of the file back.\n")
USAGE = (b"Usage: velmora-settings install [--hooks] [--host <name>]... [--project <folder>] [--dry-run | --check]\n"
         b"       velmora-settings uninstall [--hooks] [--host <name>]... [--project <folder>] [--dry-run]\n"
         b"Hosts: claude-desktop, claude-code, vscode, cursor, windsurf, codex, gemini, copilot, zed\n")
HELP = (b"Usage: velmora-settings [<command> [<arguments>]]\n"
        b"\n"
        b"With no command, runs the tool server for agent hosts (Model Context\n"
        b"Protocol, one JSON-RPC message per line on standard input and output).\n"
        b"\n"
        b"Commands:\n"
        b"  check <html-file-or-directory> [--project <folder>] [--format json|text|github|sarif]\n"
        b"        [--exclude <glob>]... [--max-pages <n>] [--max-mib <n>]\n"
        b"        [--baseline <file> | --write-baseline <file>] [--markdown]\n"
        b"      Checks built HTML (and Markdown sources) against the copy rules;\n"
        b"      exit 0 passed, 1 violations, 2 failure.\n"
        b"  sync <project-folder> [--apply | --check] [--format json|text]\n"
        b"      Previews, writes or checks the managed section of AGENTS.md and its imports.\n"
        b"  get [<key>] [--project <folder>]\n"
        b"  set <key> <value>... [--project <folder>]\n"
        b"  unset <key> [--project <folder>]\n"
        b"      Reads, saves or clears a setting, globally or for one project folder.\n"
        b"  install [--hooks] [--host <name>]... [--project <folder>] [--dry-run | --check]\n"
        b"  uninstall [--hooks] [--host <name>]... [--project <folder>] [--dry-run]\n"
        b"      Registers the tool server (and with --hooks the post-edit hook) with the\n"
        b"      agent hosts found here, or removes it.\n"
        b"  hook [--settings-home <folder>]\n"
        b"      Run by an agent host after each tool call: checks the pages the tool wrote\n"
        b"      and answers the host with their violations; always exits 0.\n"
        b"  --help     Shows this text.\n"
        b"  --version  Shows the version.\n")


class Home:
    """A scratch home inside a sandbox: every variable that places a host's
    file points into it."""

    def __init__(self, box):
        self.box = box
        self.runner = box.runner
        self.home = box.path("home")
        self.appdata = box.path("home", "AppData", "Roaming")
        self.local = box.path("home", "AppData", "Local")
        os.makedirs(self.appdata)
        os.makedirs(self.local)

    def env(self, **extra):
        native = self.runner.native
        env = {"HOME": native(self.home), "USERPROFILE": native(self.home), "APPDATA": native(self.appdata),
               "LOCALAPPDATA": native(self.local), "XDG_CONFIG_HOME": native(os.path.join(self.home, ".config")),
               "CODEX_HOME": native(os.path.join(self.home, ".codex")),
               "COPILOT_HOME": native(os.path.join(self.home, ".copilot")), "SETTINGS_DATA_HOME": None}
        env.update(extra)
        return env

    def file(self, host):
        """The Linux path of the host's user file."""
        windows = self.runner.windows
        config = self.appdata if windows else os.path.join(self.home, ".config")
        return {
            "claude-desktop": os.path.join(config, "Claude", "claude_desktop_config.json"),
            "claude-code": os.path.join(self.home, ".claude.json"),
            "vscode": os.path.join(config, "Code", "User", "mcp.json"),
            "cursor": os.path.join(self.home, ".cursor", "mcp.json"),
            "windsurf": os.path.join(self.home, ".codeium", "windsurf", "mcp_config.json"),
            "codex": os.path.join(self.home, ".codex", "config.toml"),
            "gemini": os.path.join(self.home, ".gemini", "settings.json"),
            "copilot": os.path.join(self.home, ".copilot", "mcp-config.json"),
            "zed": os.path.join(config, "Zed" if windows else "zed", "settings.json"),
        }[host]

    def shown(self, host):
        return self.runner.native(self.file(host))

    def make_found(self, host):
        if host == "claude-code":
            os.makedirs(os.path.join(self.home, ".claude"), exist_ok=True)
        else:
            os.makedirs(os.path.dirname(self.file(host)), exist_ok=True)

    def write(self, host, data):
        self.make_found(host)
        with open(self.file(host), "wb") as handle:
            handle.write(data)

    def read(self, host):
        try:
            with open(self.file(host), "rb") as handle:
                return handle.read()
        except FileNotFoundError:
            return None

    def stamp(self, host):
        st = os.stat(self.file(host))
        return (st.st_ino, st.st_mtime_ns, st.st_size)

    def run(self, args, **extra):
        return self.box.run(args, env_extra=self.env(**extra))


def exe_text(runner):
    """The executable's path as the program reports it about itself."""
    return runner.native(os.path.realpath(runner.exe))


def entry(runner, host, data_home=None):
    value = {"args": [], "command": exe_text(runner)}
    if data_home is not None:
        value["env"] = {"SETTINGS_DATA_HOME": data_home}
    elif host in ("claude-code", "zed"):
        value["env"] = {}
    if host in ("claude-code", "vscode"):
        value["type"] = "stdio"
    if host == "copilot":
        value["type"] = "local"
        value["tools"] = ["*"]
    return value


def toml_text(text):
    return "'%s'" % text if "'" not in text else json_text(text)


def fresh_file(runner, host, data_home=None):
    """The whole file install writes where there was none."""
    if host == "codex":
        lines = ["[mcp_servers.velmora-settings]", "command = " + toml_text(exe_text(runner)), "args = []"]
        if data_home is not None:
            lines.append("env = { SETTINGS_DATA_HOME = %s }" % toml_text(data_home))
        return ("\n".join(lines) + "\n").encode()
    member = MEMBER.get(host, "mcpServers")
    return (pretty({member: {"velmora-settings": entry(runner, host, data_home)}}) + "\n").encode()


def emptied_file(host):
    """The file after uninstall took out the only entry install had added."""
    return b"" if host == "codex" else ('{\n  "%s": {}\n}\n' % MEMBER.get(host, "mcpServers")).encode()


def lines(*items):
    return "".join(items).encode()


def line(host, word, rest):
    return "%s: %s  %s\n" % (host, word, rest)


# ---------------------------------------------------------------- every host

def every_host_case(runner):
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            for host in HOSTS:
                home.make_found(host)
            result = home.run(["install"])
            expect_completed(result, status=0, stderr=b"",
                             stdout=lines(*[line(h, "added", home.shown(h)) for h in HOSTS], RESTART_ALL))
            for host in HOSTS:
                expect_equal(host + " file", home.read(host), fresh_file(runner, host))
            stamps = {host: home.stamp(host) for host in HOSTS}
            again = home.run(["install"])
            expect_completed(again, status=0, stderr=b"",
                             stdout=lines(*[line(h, "unchanged", home.shown(h)) for h in HOSTS]))
            for host in HOSTS:
                expect_equal(host + " stamp after a second install", home.stamp(host), stamps[host])
            removed = home.run(["uninstall"])
            expect_completed(removed, status=0, stderr=b"",
                             stdout=lines(*[line(h, "removed", home.shown(h)) for h in HOSTS], RESTART_ALL))
            for host in HOSTS:
                expect_equal(host + " file after uninstall", home.read(host), emptied_file(host))
            gone = home.run(["uninstall"])
            expect_completed(gone, status=0, stderr=b"",
                             stdout=lines(*[line(h, "not registered", home.shown(h)) for h in HOSTS]))
    return Case("install/every host/install, again, uninstall, again", body,
                input="a scratch home holding every host's folder, no files")


def nothing_found_case(runner):
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            result = home.run(["install"])
            expect_completed(result, status=2, stderr=b"No agent host found here; name one with --host.\n",
                             stdout=lines(*[line(h, "not found", home.shown(h)) for h in HOSTS]))
            expect_equal("files made", sorted(os.listdir(home.home)), ["AppData"])
    return Case("install/every host/none found", body, input="an empty scratch home")


def named_host_case(runner):
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            data = runner.native(box.path("data"))
            result = home.run(["install", "--host", "zed", "--host", "codex"], SETTINGS_DATA_HOME="data")
            expect_completed(result, status=0, stderr=b"",
                             stdout=lines(line("codex", "added", home.shown("codex")),
                                          line("zed", "added", home.shown("zed")),
                                          "Restart codex to load the change.\n"))
            expect_equal("codex file", home.read("codex"), fresh_file(runner, "codex", data))
            expect_equal("zed file", home.read("zed"), fresh_file(runner, "zed", data))
    return Case("install/named hosts/folders created, relative settings folder made absolute", body,
                input="install --host zed --host codex; SETTINGS_DATA_HOME=data; nothing in the home")


# ---------------------------------------------------------------- fixtures

def fixture_cases(runner):
    exe = json_text(exe_text(runner))
    # host, name, file before, file after install (%(exe)s is the command as
    # JSON text); uninstall gives the file back, except where the member was
    # missing: it then stays, empty (the last, optional item)
    fixtures = [
        ("vscode", "comments and trailing commas",
         b'// my servers\n{\n  "servers": {\n    /* keep */\n    "other": {"command": "x"},\n  },\n}\n',
         b'// my servers\n{\n  "servers": {\n    /* keep */\n    "other": {"command": "x"},\n'
         b'    "velmora-settings": {\n      "args": [],\n      "command": %(exe)s,\n      "type": "stdio"\n    },\n'
         b'  },\n}\n'),
        ("zed", "CR LF, other settings, member missing",
         b'{\r\n    "theme": "One Dark", // mine\r\n    "vim_mode": true\r\n}\r\n',
         b'{\r\n    "theme": "One Dark", // mine\r\n    "vim_mode": true,\r\n    "context_servers": {\r\n'
         b'        "velmora-settings": {\r\n            "args": [],\r\n            "command": %(exe)s,\r\n'
         b'            "env": {}\r\n        }\r\n    }\r\n}\r\n',
         b'{\r\n    "theme": "One Dark", // mine\r\n    "vim_mode": true,\r\n    "context_servers": {}\r\n}\r\n'),
        ("claude-code", "byte order mark, host state, no final line end",
         b'\xef\xbb\xbf{"numStartups":3,"projects":{"/p":{"allowedTools":[]}},"mcpServers":{"a":{"command":"y"}}}',
         b'\xef\xbb\xbf{"numStartups":3,"projects":{"/p":{"allowedTools":[]}},"mcpServers":{"a":{"command":"y"},'
         b'"velmora-settings":{"args":[],"command":%(exe)s,"env":{},"type":"stdio"}}}'),
        ("gemini", "tabs and an empty member",
         b'{\n\t"mcpServers": {},\n\t"theme": "x"\n}\n',
         b'{\n\t"mcpServers": {\n\t\t"velmora-settings": {\n\t\t\t"args": [],\n\t\t\t"command": %(exe)s\n\t\t}\n'
         b'\t},\n\t"theme": "x"\n}\n'),
        ("codex", "other servers and comments",
         b'# codex\nmodel = "o3"\n\n[mcp_servers.other]\ncommand = "x" # theirs\n',
         b'# codex\nmodel = "o3"\n\n[mcp_servers.other]\ncommand = "x" # theirs\n\n'
         b'[mcp_servers.velmora-settings]\ncommand = ' + toml_text(exe_text(runner)).encode() + b'\nargs = []\n'),
    ]
    cases = []
    for host, name, before, after_template, *rest in fixtures:
        after = after_template.replace(b"%(exe)s", exe.encode())
        restored = rest[0] if rest else before

        def body(host=host, before=before, after=after, restored=restored):
            with Sandbox(runner) as box:
                home = Home(box)
                home.write(host, before)
                result = home.run(["install", "--host", host])
                restart = "" if host in ("vscode", "zed") else "Restart %s to load the change.\n" % host
                expect_completed(result, status=0, stderr=b"",
                                 stdout=lines(line(host, "added", home.shown(host)), restart))
                expect_equal("file after install", home.read(host), after)
                stamp = home.stamp(host)
                again = home.run(["install", "--host", host])
                expect_completed(again, status=0, stdout=lines(line(host, "unchanged", home.shown(host))))
                expect_equal("stamp after a second install", home.stamp(host), stamp)
                removed = home.run(["uninstall", "--host", host])
                expect_completed(removed, status=0, stdout=lines(line(host, "removed", home.shown(host)), restart))
                expect_equal("file after uninstall", home.read(host), restored)
        cases.append(Case("install/fixtures/%s/%s" % (host, name), body, input="%s file %r" % (host, before)))
    return cases


def refusal_cases(runner):
    # name, host, file content (None: a folder at the path), reason after the path
    refusals = [
        ("broken JSON", "cursor", b'{\n  "mcpServers": {\n    "a": 1\n  \n', ":5:1: unexpected end of input"),
        ("comment in plain JSON", "cursor", b'{\n  // no\n}\n', ":2:3: unexpected character"),
        ("trailing comma where gemini refuses it", "gemini", b'{\n  // ok\n  "a": 1,\n}\n', ":4:1: unexpected character"),
        ("lone comma in JSONC", "vscode", b'{"inputs": [,], "servers": {}}', ":1:13: unexpected character"),
        ("top level not an object", "windsurf", b"[]", ": the top level is not an object"),
        ("member not an object", "claude-desktop", b'{"mcpServers": []}', ': "mcpServers" is not an object'),
        ("member twice", "copilot", b'{"mcpServers": {}, "mcpServers": {}}', ': "mcpServers" appears twice'),
        ("broken TOML", "codex", b'[mcp_servers\n', ":1:13: expected ]"),
        ("inline table in TOML", "codex", b'mcp_servers = { }\n',
         ": mcp_servers is not a table of its own (an inline table or a value); change it by hand"),
        ("a folder at the path", "vscode", None, ": is a folder, not a file"),
    ]
    cases = []
    for name, host, content, reason in refusals:
        def body(host=host, content=content, reason=reason):
            with Sandbox(runner) as box:
                home = Home(box)
                if content is None:
                    os.makedirs(home.file(host))
                else:
                    home.write(host, content)
                other = "claude-code" if host != "claude-code" else "windsurf"
                home.make_found(other)
                for command in ("install", "uninstall"):
                    result = home.run([command, "--host", host, "--host", other])
                    first, second = sorted([host, other], key=HOSTS.index)
                    done = "added" if command == "install" else "removed"
                    outcome = {host: "%s: refused  %s%s\n" % (host, home.shown(host), reason),
                               other: line(other, done, home.shown(other))}
                    expect_completed(result, status=1, stderr=b"",
                                     stdout=lines(outcome[first], outcome[second],
                                                  "Restart %s to load the change.\n" % other))
                    if content is not None:
                        expect_equal("refused file", home.read(host), content)
        cases.append(Case("install/refused/%s" % name, body, input="%s file %r, and a second host" % (host, content)))
    return cases


def link_case(runner):
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            home.make_found("cursor")
            target = box.write("dotfiles/cursor.json", b'{"mcpServers": {}}\n')
            os.symlink(target, home.file("cursor"))
            result = home.run(["install"])
            expect_completed(result, status=0)
            expect_equal("still a link", os.path.islink(home.file("cursor")), True)
            expect_equal("target", box.read("dotfiles/cursor.json"),
                         ('{"mcpServers": {\n  "velmora-settings": {\n    "args": [],\n    "command": %s\n  }\n}}\n'
                          % json_text(exe_text(runner))).encode())
            expect_equal("dotfiles folder", sorted(os.listdir(box.path("dotfiles"))), ["cursor.json"])
    skip = "Wine shows a Linux link to a file as a plain file" if runner.windows else None
    return Case("install/dotfile link/updated at its target", body, input="~/.cursor/mcp.json -> dotfiles", skip=skip)


def store_cases(runner):
    def one():
        with Sandbox(runner) as box:
            home = Home(box)
            package = os.path.join(home.local, "Packages", "Claude_pzs8sxrjxfjjc")
            os.makedirs(package)
            config = os.path.join(package, "LocalCache", "Roaming", "Claude", "claude_desktop_config.json")
            result = home.run(["install"])
            expect_completed(result, status=0, stdout=lines(
                line("claude-desktop", "added", runner.native(config)),
                *[line(h, "not found", home.shown(h)) for h in HOSTS[1:]],
                RESTART_ALL.replace("claude-code, cursor, windsurf, codex, gemini, copilot", "claude-desktop")
                .replace("Restart claude-desktop, claude-desktop", "Restart claude-desktop")))
            with open(config, "rb") as handle:
                expect_equal("Store build's file", handle.read(), fresh_file(runner, "claude-desktop"))
            expect_equal("usual file", home.read("claude-desktop"), None)

    def two():
        with Sandbox(runner) as box:
            home = Home(box)
            for name in ("Claude_a", "Claude_b"):
                os.makedirs(os.path.join(home.local, "Packages", name))
            home.write("claude-desktop", b"{}")
            result = home.run(["install"])
            packages = runner.native(os.path.join(home.local, "Packages"))
            names = [runner.join(packages, n) for n in sorted(os.listdir(os.path.join(home.local, "Packages")))]
            expect_completed(result, status=1, stdout=lines(
                line("claude-desktop", "refused", "(more than one Store package: %s)" % ", ".join(names)),
                *[line(h, "not found", home.shown(h)) for h in HOSTS[1:]]))
            expect_equal("usual file", home.read("claude-desktop"), b"{}")
    skip = None if runner.windows else "Store packages are a Windows matter"
    return [Case("install/store build/one package", one, input="LOCALAPPDATA\\Packages\\Claude_pzs8sxrjxfjjc", skip=skip),
            Case("install/store build/two packages", two, input="Packages\\Claude_a and Claude_b", skip=skip)]


def dry_run_case(runner):
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            home.write("cursor", b'{"mcpServers": {}}\n')
            result = home.run(["install", "--dry-run", "--host", "cursor", "--host", "gemini"])
            shown = home.shown("cursor")
            gemini = home.shown("gemini")
            command = json_text(exe_text(runner))
            expect_completed(result, status=0, stderr=b"", stdout=lines(
                line("cursor", "added", shown),
                "--- %s\n+++ %s\n@@ -1 +1,6 @@\n-{\"mcpServers\": {}}\n+{\"mcpServers\": {\n"
                "+  \"velmora-settings\": {\n+    \"args\": [],\n+    \"command\": %s\n+  }\n+}}\n" % (shown, shown, command),
                line("gemini", "added", gemini),
                "--- %s\n+++ %s\n@@ -0,0 +1,8 @@\n+{\n+  \"mcpServers\": {\n+    \"velmora-settings\": {\n"
                "+      \"args\": [],\n+      \"command\": %s\n+    }\n+  }\n+}\n" % (gemini, gemini, command)))
            expect_equal("cursor file", home.read("cursor"), b'{"mcpServers": {}}\n')
            expect_equal("gemini folder", os.path.exists(os.path.dirname(home.file("gemini"))), False)
    return Case("install/dry run/diffs, nothing written", body, input="install --dry-run --host cursor --host gemini")


def project_case(runner):
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            project = box.mkdir("proj")
            box.mkdir("proj", ".vscode")
            box.write("proj/.mcp.json", b"{}\n")
            native = runner.native(project)
            result = home.run(["install", "--project", native])
            mcp = runner.join(native, ".mcp.json")
            code = runner.join(native, ".vscode", "mcp.json")
            expect_completed(result, status=0, stderr=b"", stdout=lines(
                line("claude-desktop", "not found", "(no project file)"),
                line("claude-code", "added", mcp),
                line("vscode", "added", code),
                line("cursor", "not found", runner.join(native, ".cursor", "mcp.json")),
                line("windsurf", "not found", "(no project file)"),
                line("codex", "not found", runner.join(native, ".codex", "config.toml")),
                line("gemini", "not found", runner.join(native, ".gemini", "settings.json")),
                line("copilot", "added", mcp + " (shared with claude-code)"),
                line("zed", "not found", runner.join(native, ".zed", "settings.json")),
                "Restart claude-code to load the change.\n"))
            expect_equal(".mcp.json", box.read("proj/.mcp.json"),
                         ('{\n  "mcpServers": {\n    "velmora-settings": {\n      "args": [],\n      "command": %s,\n'
                          '      "env": {},\n      "type": "stdio"\n    }\n  }\n}\n' % json_text(exe_text(runner))).encode())
            expect_equal("home untouched", sorted(os.listdir(home.home)), ["AppData"])
    return Case("install/project/found folders and the shared .mcp.json", body,
                input="install --project proj (holding .vscode/ and .mcp.json)")


def shared_form_cases(runner):
    """The shared .mcp.json holds claude-code's form whichever host is named."""
    cases = []
    for named in ("claude-code", "copilot"):
        def body(named=named):
            with Sandbox(runner) as box:
                home = Home(box)
                project = box.mkdir("proj")
                box.write("proj/.mcp.json", b"{}\n")
                mcp = runner.join(runner.native(project), ".mcp.json")
                result = home.run(["install", "--project", runner.native(project), "--host", named])
                expect_completed(result, status=0, stderr=b"", stdout=lines(
                    line(named, "added", mcp), "Restart %s to load the change.\n" % named))
                expect_equal(".mcp.json", box.read("proj/.mcp.json"),
                             (pretty({"mcpServers": {"velmora-settings": entry(runner, "claude-code")}}) + "\n").encode())
                again = home.run(["install", "--project", runner.native(project), "--host", "claude-code",
                                  "--host", "copilot"])
                expect_completed(again, status=0, stderr=b"", stdout=lines(
                    line("claude-code", "unchanged", mcp), line("copilot", "unchanged", mcp + " (shared with claude-code)")))
        cases.append(Case("install/project/.mcp.json in claude-code's form with --host %s" % named, body,
                          input="install --project proj --host %s" % named))
    return cases


def in_place_save_case(runner):
    """A host saving in place empties its file for a moment; install must not
    take that moment's empty file for a new one."""
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            saved = b'{\n  "numStartups": 7,\n  "mcpServers": {}\n}\n'
            home.write("claude-code", b"")

            def finish_the_write():
                time.sleep(0.05)
                with open(home.file("claude-code"), "r+b") as handle:
                    handle.write(saved)
            writer = threading.Thread(target=finish_the_write)
            writer.start()
            try:
                result = home.run(["install", "--host", "claude-code"])
            finally:
                writer.join()
            expect_completed(result, status=0, stderr=b"")
            expect_equal("file", home.read("claude-code"),
                         ('{\n  "numStartups": 7,\n  "mcpServers": {\n    "velmora-settings": %s\n  }\n}\n'
                          % pretty(entry(runner, "claude-code"), 2)).encode())
    return Case("install/host saving in place/the emptied file is waited for", body,
                input="~/.claude.json truncated, written back 50 ms after install starts")


def root_owner_case(runner):
    """Run as root for another user's home, every file and folder install
    replaces or makes stays that user's."""
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            for folder, _, names in os.walk(home.home):
                for name in [folder] + [os.path.join(folder, n) for n in names]:
                    os.chown(name, 12345, 23456)
            home.write("claude-code", b'{"mcpServers": {}}\n')
            os.chown(home.file("claude-code"), 12346, 23457)
            os.chmod(home.file("claude-code"), 0o600)
            home.make_found("cursor")
            os.chown(os.path.dirname(home.file("cursor")), 12345, 23456)
            os.makedirs(os.path.join(home.home, ".codex"))
            os.chown(os.path.join(home.home, ".codex"), 12345, 23456)
            result = home.run(["install", "--host", "claude-code", "--host", "cursor", "--host", "zed"])
            expect_completed(result, status=0, stderr=b"")
            st = os.stat(home.file("claude-code"))
            expect_equal("replaced file", (st.st_uid, st.st_gid, st.st_mode & 0o7777), (12346, 23457, 0o600))
            zed = home.file("zed")
            for made in (home.file("cursor"), zed, os.path.dirname(zed), os.path.dirname(os.path.dirname(zed))):
                st = os.stat(made)
                expect_equal("owner of " + made, (st.st_uid, st.st_gid), (12345, 23456))
    skip = ("owners do not bind Wine" if runner.windows
            else None if os.geteuid() == 0 else "giving files away needs root")
    return Case("install/as root/another user's files stay theirs", body,
                input="install as root in a home owned by uid 12345", skip=skip)


def replaced_executable_case(runner):
    """An entry must name a program that exists: run from a file removed
    while it runs, install refuses."""
    def body():
        with Sandbox(runner) as box:
            home = Home(box)
            home.make_found("cursor")
            copy = box.path("velmora-settings")
            shutil.copy2(runner.exe, copy)
            # Started from an open handle after its name is gone: the
            # system then reports the path with " (deleted)".
            launcher = ("import os, sys\n"
                        "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                        "os.unlink(sys.argv[1])\n"
                        "os.execve(fd, [sys.argv[1], 'install', '--host', 'cursor'], os.environ)\n")
            env = runner.environment(home.env())
            completed = subprocess.run([sys.executable, "-c", launcher, copy], env=env, cwd=box.root,
                                       capture_output=True, timeout=60)
            expect_equal("status", completed.returncode, 2)
            expect_equal("stdout", completed.stdout, b"")
            expect_equal("stderr", completed.stderr,
                         ("This program's file is no longer at %s (deleted) (it was replaced or removed while it ran); "
                          "run install again from the installed program\n" % copy).encode())
            expect_equal("cursor file", home.read("cursor"), None)
    skip = "a Linux matter: the system names a removed program's file with (deleted)" if runner.windows else None
    return Case("install/executable removed while it runs/refused", body, input="started from a deleted file",
                skip=skip)


def usage_cases(runner):
    # name, arguments, first line on standard error
    errors = [
        ("unknown option", ["install", "--force"], b"install: unknown argument --force\n"),
        ("unknown host", ["uninstall", "--host", "emacs"], b"uninstall: unknown host emacs\n"),
        ("missing host", ["install", "--host"], b"install: --host needs a value\n"),
        ("missing project", ["install", "--project"], b"install: --project needs a value\n"),
        ("project twice", ["install", "--project", ".", "--project", "."], b"install: --project given twice\n"),
        ("host without a project file", ["install", "--host", "windsurf", "--project", "."],
         b"install: windsurf has no project file\n"),
    ]
    cases = []
    for name, args, first in errors:
        def body(args=args, first=first):
            with Sandbox(runner) as box:
                home = Home(box)
                result = home.run(args)
                expect_completed(result, status=2, stdout=b"", stderr=first + USAGE)
                expect_equal("files made", sorted(os.listdir(home.home)), ["AppData"])
        cases.append(Case("install/usage/%s" % name, body, input=" ".join(args)))
    return cases


def help_version_cases(runner):
    cases = []
    for args, expected in ((["--version"], b"velmora-settings 0.1.0\n"), (["--help"], HELP)):
        for settings in (None, b"{broken"):
            def body(args=args, expected=expected, settings=settings):
                with Sandbox(runner) as box:
                    if settings is not None:
                        box.write_settings(settings)
                    result = box.run(args)
                    expect_completed(result, status=0, stdout=expected, stderr=b"")
                    expect_equal("settings file afterwards", box.read_settings(), settings)
            label = "broken settings file" if settings else "no settings file"
            cases.append(Case("install/%s/%s" % (args[0], label), body, input="%s with %s" % (args[0], label)))
    return cases


def cases(runner):
    return ([every_host_case(runner), nothing_found_case(runner), named_host_case(runner)]
            + fixture_cases(runner) + refusal_cases(runner) + [link_case(runner)] + store_cases(runner)
            + [dry_run_case(runner), project_case(runner)] + shared_form_cases(runner)
            + [in_place_save_case(runner), root_owner_case(runner), replaced_executable_case(runner)]
            + usage_cases(runner) + help_version_cases(runner))
