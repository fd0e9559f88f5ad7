"""One settings file, many servers: every save lands on what the file holds
at that moment, under an OS lock on settings.json.lock, and every tool call
that reads the settings sees the file as it is now."""

import json
import os
import signal
import subprocess
import sys
import time

from harness import (CaseFailure, Case, Sandbox, arg, expect_completed, expect_equal, expect_true, fail, show,
                     tool_call)
from cases_reliability import (LOCK_NAME, PING, PONG, FileWatcher, failed_line, flavour, get_line, saved_line, set_call,
                               settings_bytes)

LOCKED = "Settings file is locked by another process"
# The settings lock is given up after about five seconds.
LOCK_PATIENCE = 5.0

# Saves per server in the four-server case, per build flavour.
SAVES_PER_SERVER = {"native": 100, "asan": 100, "wine": 100}

# A hand edit in progress: the comma before the closing brace.
BROKEN = b'{"global":{},"projects":{},"version":1,}'
BROKEN_MESSAGE = "Invalid settings file: unexpected character at line 1 column 40"


def replace_file(path, data):
    """Replaces `path` whole the way another program saving it would."""
    temporary = path + ".other-program"
    with open(temporary, "wb") as handle:
        handle.write(data)
    os.replace(temporary, path)


def structured(line):
    """The structuredContent of a successful tool answer."""
    answer = json.loads(line)
    result = answer.get("result", {})
    if result.get("isError") is not False:
        fail("expected a successful tool answer, got %s" % show(line))
    return result["structuredContent"]


# ---------------------------------------------------------------- the lock taken from outside

POSIX_HOLDER = """
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_CREAT, 0o666)
fcntl.flock(fd, fcntl.LOCK_EX)
sys.stdout.write("locked\\n")
sys.stdout.flush()
sys.stdin.read()
"""


def holder_skip(runner):
    if runner.windows and not os.path.isfile(os.environ.get("VS_E2E_LOCK_HOLDER", "")):
        return "VS_E2E_LOCK_HOLDER does not name the built lock_holder.exe (a Linux flock does not reach Wine)"
    return None


class LockHolder:
    """Another process holding the settings lock: flock on POSIX; on Windows
    the LockFileEx of lock_holder.exe, since Wine keeps Windows locks apart
    from Linux ones. Holds the lock until release() or kill()."""

    def __init__(self, runner, box):
        lock_file = os.path.join(box.data, LOCK_NAME)
        os.makedirs(box.data, exist_ok=True)
        if runner.windows:
            runner.wine.ensure()
            command = ["wine", os.environ["VS_E2E_LOCK_HOLDER"], runner.native(lock_file)]
            env = runner.environment({})
        else:
            command = [sys.executable, "-c", POSIX_HOLDER, lock_file]
            env = None
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, start_new_session=True)
        line = self.process.stdout.readline()
        if line != b"locked\n":
            self.kill()
            raise CaseFailure("the lock holder did not take the lock: %s %s"
                              % (show(line), show(self.process.stderr.read())))

    def release(self):
        self.process.stdin.close()
        if self.process.wait(timeout=30) != 0:
            fail("the lock holder ended with status %r" % self.process.returncode)

    def kill(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except OSError:
            pass
        self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.kill()
        return False


def lock_cases(runner):
    start = b'{"global":{"writing.guidance":"before"},"projects":{},"version":1}'
    guidance = {"writing.guidance": "before"}

    def waiting_save(end_the_holder, waited):
        """A save sent while the lock is held waits (the file is untouched
        after `waited` seconds) and succeeds once end_the_holder(holder) has
        run: released, or killed, which must release it as well."""
        def body():
            with Sandbox(runner) as box:
                box.write_settings(start)
                with box.session() as server, LockHolder(runner, box) as holder:
                    server.send(PING)
                    expect_equal("answer to ping", server.receive(), PONG)
                    server.send(set_call("1", "website.maxH1Words", 12))
                    time.sleep(waited)
                    expect_equal("file while the save waits", box.read_settings(), start)
                    end_the_holder(holder)
                    # Had the holder kept the lock, the save would fail after
                    # the bound with the "locked" message.
                    expect_equal("answer once the holder let go", server.receive(timeout=LOCK_PATIENCE + 30),
                                 saved_line("1", "website.maxH1Words", 12))
                    expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
                expect_equal("file afterwards", box.read_settings(),
                             settings_bytes(dict(guidance, **{"website.maxH1Words": 12})))
        return body

    def held_too_long():
        with Sandbox(runner) as box:
            box.write_settings(start)
            with box.session() as server, LockHolder(runner, box) as holder:
                server.send(set_call("1", "website.maxH1Words", 12))
                answer = server.receive(timeout=LOCK_PATIENCE + 30)
                expect_equal("answer after waiting", answer,
                             failed_line("1", "Could not save %s: %s" % (box.storage_path, LOCKED)))
                expect_equal("file after the refused save", box.read_settings(), start)
                # The change is kept: shown now, written by the next save.
                kept = dict(guidance, **{"website.maxH1Words": 12})
                server.send(tool_call("2", "get_settings", "{}"))
                expect_equal("answer to get_settings", server.receive(), get_line("2", box.storage_path, kept))
                holder.release()
                server.send(set_call("3", "website.maxParagraphWords", 90))
                expect_equal("answer to the next save", server.receive(),
                             saved_line("3", "website.maxParagraphWords", 90))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            expect_equal("file afterwards", box.read_settings(),
                         settings_bytes(dict(kept, **{"website.maxParagraphWords": 90})))

    skip = holder_skip(runner)
    note = " (Wine: held by lock_holder.exe through LockFileEx)" if runner.windows else " (flock)"
    return [
        Case("shared file/lock held from outside/released within the bound",
             waiting_save(lambda holder: holder.release(), 1.0), skip=skip,
             input="another process holds settings.json.lock%s; set H1 12; release after 1 s" % note),
        Case("shared file/lock held from outside/held past the bound", held_too_long, skip=skip,
             input="another process holds settings.json.lock%s; set H1 12 (fails after about 5 s); "
                   "get_settings; release; set paragraph 90" % note),
        Case("shared file/lock held from outside/holder killed with SIGKILL",
             waiting_save(lambda holder: holder.kill(), 0.5), skip=skip,
             input="another process holds settings.json.lock%s; set H1 12; SIGKILL the holder after 0.5 s" % note),
    ]


# ---------------------------------------------------------------- several servers

def lost_update_case(runner):
    def body():
        with Sandbox(runner) as box:
            with box.session() as first, box.session() as second:
                for server in (first, second):
                    server.send(PING)
                    expect_equal("answer to ping", server.receive(), PONG)  # both started before any save
                first.send(set_call("1", "writing.blockedTerms", ["synergy"]))
                expect_equal("first server's save", first.receive(), saved_line("1", "writing.blockedTerms", ["synergy"]))
                second.send(set_call("1", "website.maxH1Words", 12))
                expect_equal("second server's save", second.receive(), saved_line("1", "website.maxH1Words", 12))
                both = {"website.maxH1Words": 12, "writing.blockedTerms": ["synergy"]}
                expect_equal("file after both saves", box.read_settings(), settings_bytes(both))
                first.send(tool_call("2", "get_settings", "{}"))
                expect_equal("first server's get_settings, not restarted", first.receive(),
                             get_line("2", box.storage_path, both))
                expect_completed(first.close(), status=0, stdout=b"", stderr=b"")
                expect_completed(second.close(), status=0, stdout=b"", stderr=b"")
            expect_completed(box.serve([tool_call("1", "get_settings", "{}")]), status=0,
                             stdout=get_line("1", box.storage_path, both), stderr=b"")

    return Case("shared file/two servers/no save loses the other's", body,
                input="servers A and B started; A sets blocked terms; B sets H1 12; A's get_settings; "
                      "a third server's get_settings")


def whole_document(content):
    """True for a complete settings document (or no file yet)."""
    if content is None:
        return True
    try:
        document = json.loads(content)
    except ValueError:
        return False
    return (content.endswith(b"}\n") and isinstance(document, dict) and document.get("version") == 1
            and isinstance(document.get("global"), dict) and isinstance(document.get("projects"), dict))


# Each server's own global key, with the value of its n-th save.
SERVER_KEYS = [
    ("writing.guidance", lambda n: "guidance %d" % n),
    ("writing.blockedTerms", lambda n: ["term %d" % n]),
    ("website.maxH1Words", lambda n: 1 + n % 80),
    ("website.maxParagraphWords", lambda n: 1 + n % 500),
]


def four_servers_case(runner):
    saves = SAVES_PER_SERVER[flavour(runner)]

    def calls(index, project_path):
        """Server `index` alternates its own global key and a key of its own
        project: the n-th save (1-based) of each kind carries value n."""
        key, value = SERVER_KEYS[index]
        lines = []
        for n in range(1, saves + 1):
            if n % 2:
                lines.append(set_call(str(n), key, value(n)))
            else:
                arguments = {"key": "website.maxH1Words", "value": 1 + n % 80, "scope": "project",
                             "projectPath": project_path}
                lines.append(tool_call(str(n), "set_setting", arg(arguments)))
        return lines

    def body():
        with Sandbox(runner) as box:
            projects = [box.mkdir("project%d" % index) for index in range(4)]
            reader = FileWatcher(box.settings_file, whole_document)
            servers = [box.session() for _ in range(4)]
            try:
                for server in servers:
                    server.send(PING)
                    expect_equal("answer to ping", server.receive(), PONG)
                reader.start()
                for index, server in enumerate(servers):
                    server.send_raw(b"".join(line + b"\n" for line in calls(index, runner.native(projects[index]))))
                for index, server in enumerate(servers):
                    for n in range(1, saves + 1):
                        answer = server.receive(timeout=120)
                        if b'"isError":false' not in answer or not answer.startswith(b'{"id":%d,' % n):
                            fail("server %d, save %d: %s" % (index, n, show(answer)))
                    expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            finally:
                reader.stop()
                for server in servers:
                    server.__exit__(None, None, None)
            if reader.wrong is not None:
                fail("read %d of the file was not a whole document: %s" % (reader.reads, show(reader.wrong)))
            last_odd = saves if saves % 2 else saves - 1
            last_even = saves if saves % 2 == 0 else saves - 1
            expected_global = {key: value(last_odd) for key, value in SERVER_KEYS}
            expected_projects = {runner.key(folder): {"website.maxH1Words": 1 + last_even % 80} for folder in projects}
            expect_equal("file after every save", box.read_settings(),
                         settings_bytes(expected_global, expected_projects))
            expect_true("the reader saw the file", reader.reads > 0)

    return Case("shared file/four servers/each saving its own keys at once", body,
                input="4 servers, each %d saves alternating its own global key and its own project's H1 limit, "
                      "all at once, while the file is read over and over" % saves)


# ---------------------------------------------------------------- the file changed under a running server

def changed_file_cases(runner):
    def hand_broken():
        with Sandbox(runner) as box:
            box.write_settings(b'{"global":{"writing.guidance":"before"},"projects":{},"version":1}')
            with box.session() as server:
                server.send(PING)
                expect_equal("answer to ping", server.receive(), PONG)
                box.write_settings(BROKEN)
                # Calls that do not read the settings never touch the disk.
                server.send(PING)
                expect_equal("answer to ping with the file broken", server.receive(), PONG)
                server.send(set_call("1", "website.maxH1Words", 12))
                expect_equal("answer to the save", server.receive(),
                             failed_line("1", "Could not save %s: %s" % (box.storage_path, BROKEN_MESSAGE)))
                expect_equal("file after the refused save", box.read_settings(), BROKEN)
                server.send(tool_call("2", "get_settings", "{}"))
                expect_equal("answer to get_settings", server.receive(), failed_line("2", "Settings: " + BROKEN_MESSAGE))
                box.write_settings(b'{"global":{"writing.guidance":"fixed"},"projects":{},"version":1}')
                server.send(tool_call("3", "get_settings", "{}"))
                fixed = {"website.maxH1Words": 12, "writing.guidance": "fixed"}
                expect_equal("answer to get_settings once fixed", server.receive(),
                             get_line("3", box.storage_path, fixed))
                server.send(set_call("4", "website.maxParagraphWords", 90))
                expect_equal("answer to the next save", server.receive(),
                             saved_line("4", "website.maxParagraphWords", 90))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            expect_equal("file afterwards", box.read_settings(),
                         settings_bytes(dict(fixed, **{"website.maxParagraphWords": 90})))

    def deleted():
        with Sandbox(runner) as box:
            box.write_settings(b'{"global":{"writing.guidance":"before"},"projects":{},"version":1}')
            with box.session() as server:
                server.send(tool_call("1", "get_settings", "{}"))
                expect_equal("answer before", server.receive(),
                             get_line("1", box.storage_path, {"writing.guidance": "before"}))
                os.remove(box.settings_file)
                server.send(tool_call("2", "get_settings", "{}"))
                expect_equal("answer once deleted", server.receive(), get_line("2", box.storage_path, {}))
                server.send(set_call("3", "website.maxH1Words", 12))
                expect_equal("answer to the save", server.receive(), saved_line("3", "website.maxH1Words", 12))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            expect_equal("file afterwards", box.read_settings(), settings_bytes({"website.maxH1Words": 12}))

    def replaced():
        # The check from this window uses the term blocked from another one.
        with Sandbox(runner) as box:
            box.write_settings(b'{"global":{},"projects":{},"version":1}')
            page = box.write("site/index.html", "<h1>Plain title</h1><p>We leverage synergy.</p>")
            check = tool_call("2", "check_website_copy", arg({"path": runner.native(page)}))
            with box.session() as server:
                server.send(check)
                expect_equal("violations before", structured(server.receive())["violations"], [])
                replace_file(box.settings_file,
                             b'{"global":{"writing.blockedTerms":["synergy"]},"other":true,"projects":{},"version":1}')
                server.send(check)
                rules = [violation["rule"] for violation in structured(server.receive())["violations"]]
                expect_equal("rules broken once replaced", rules, ["writing.blockedTerms"])
                server.send(set_call("3", "website.maxH1Words", 12))
                expect_equal("answer to the save", server.receive(), saved_line("3", "website.maxH1Words", 12))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            expect_equal("file afterwards", box.read_settings(),
                         settings_bytes({"website.maxH1Words": 12, "writing.blockedTerms": ["synergy"]}, other=True))

    return [
        Case("shared file/changed under a server/hand-broken, then fixed", hand_broken,
             input="server running; file broken by hand; ping; set H1 12; get_settings; file fixed; "
                   "get_settings; set paragraph 90"),
        Case("shared file/changed under a server/deleted", deleted,
             input="get_settings; file deleted; get_settings; set H1 12"),
        Case("shared file/changed under a server/replaced by another document", replaced,
             input="check a page; another program replaces the file, blocking a term on the page; check again; "
                   "set H1 12"),
    ]


def planted_link_case(runner):
    def body():
        with Sandbox(runner) as box:
            start = b'{"global":{},"projects":{},"version":1}'
            box.write_settings(start)
            victim = box.write("victim.txt", b"precious\n")
            lock_file = os.path.join(box.data, LOCK_NAME)
            for target in (victim, box.path("nowhere")):
                os.symlink(target, lock_file)
                with box.session() as server:
                    server.send(set_call("1", "website.maxH1Words", 12))
                    expect_equal("answer with a link to %s" % target, server.receive(),
                                 failed_line("1", "Too many levels of symbolic links (os error 40)"))
                    expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
                expect_equal("link afterwards", os.readlink(lock_file), target)
                os.remove(lock_file)
            expect_equal("file the link pointed to", box.read("victim.txt"), b"precious\n")
            expect_equal("settings file", box.read_settings(), start)
            expect_equal("files afterwards", box.files(), ["data", "data/settings.json", "victim.txt"])

    return Case("shared file/a link planted at the lock file's name", body,
                input="settings.json.lock a link to a file, then a dangling one; set H1 12",
                skip="Wine cannot show a Linux link as a link" if runner.windows else None)


def cases(runner):
    out = [lost_update_case(runner), four_servers_case(runner)]
    out.extend(lock_cases(runner))
    out.extend(changed_file_cases(runner))
    out.append(planted_link_case(runner))
    return out
