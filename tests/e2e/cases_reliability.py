"""Never losing the settings file: kills in the middle of saving, two servers
saving at once, and saves that the file system refuses."""

import collections
import json
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import threading
import time

from harness import (Case, CaseFailure, Sandbox, Session, UserRunner, arg, compact, expect_completed,
                     expect_equal, expect_match, expect_true, fail, flavour, json_text, other_user, pretty,
                     result_line, show, tool_call, tool_failure, tool_success)

# Rounds per build flavour. Start-up and saving cost more under ASan and far
# more under Wine, where a kill also has to go through Wine's own process.
KILL_ROUNDS = {"native": 300, "asan": 60, "wine": 15}
KILL_BURST = 16
RACE_ROUNDS = {"native": 25, "asan": 8, "wine": 4}
RACE_BURST = 12


# ---------------------------------------------------------------- expected texts

def settings_bytes(global_=None, projects=None, **extra):
    document = {"global": global_ or {}, "projects": projects or {}, "version": 1}
    document.update(extra)
    return (pretty(document) + "\n").encode("utf-8")


def set_call(id_text, key, value, scope="global"):
    return tool_call(id_text, "set_setting", arg({"key": key, "value": value, "scope": scope}))


def saved_line(id_text, key, value, scope="global"):
    return result_line(id_text, tool_success(
        '{"key":%s,"localOnly":true,"saved":true,"scope":%s,"value":%s}'
        % (json_text(key), json_text(scope), compact(value))))


def get_line(id_text, storage, values):
    return result_line(id_text, tool_success(
        '{"effective":%s,"global":%s,"localOnly":true,"project":null,"storagePath":%s}'
        % (compact(values), compact(values), json_text(storage))))


def failed_line(id_text, message):
    return result_line(id_text, tool_failure(message))


def failed_line_pattern(id_text, message_prefix, tail):
    """A failure result whose message holds operating-system text (Wine's
    wording, not fixed here) between a fixed prefix and the tail."""
    head = ('{"id":%s,"jsonrpc":"2.0","result":{"content":[{"text":' % id_text) + json_text(message_prefix)[:-1]
    end = tail + '","type":"text"}],"isError":true}}\n'
    return re.compile(re.escape(head.encode()) + b'[^"\\\\]+' + re.escape(end.encode()))


LOCK_NAME = "settings.json.lock"  # the sidecar file saves lock, kept empty

PING = b'{"id":0,"method":"ping"}'
PONG = result_line("0", "{}")


def listing(folder):
    """Every name below `folder` with its bytes (None for a folder)."""
    found = {}
    for current, subfolders, names in os.walk(folder):
        for name in subfolders:
            found[os.path.relpath(os.path.join(current, name), folder)] = None
        for name in names:
            path = os.path.join(current, name)
            with open(path, "rb") as handle:
                found[os.path.relpath(path, folder)] = handle.read()
    return found


def without_lock_file(found):
    """`found` (a listing) without the settings folder's lock file, which
    must be empty when it is there."""
    kept = {}
    for name, content in found.items():
        if os.path.basename(name) == LOCK_NAME:
            expect_equal("lock file %s" % name, content, b"")
            continue
        kept[name] = content
    return kept


def temporary_name(runner, pid):
    """The name of a server's temporary file. Under Wine the program's own
    process id is not the Linux one: any number is taken there."""
    if runner.windows:
        return re.compile(r"\.velmora-settings-[0-9]+\.tmp")
    return re.compile(re.escape(".velmora-settings-%d.tmp" % pid))


# ---------------------------------------------------------------- kills mid-save

def burst_value(round_, index):
    """Each save's text differs in length too, so that a file written in
    place over a longer one would show the old tail."""
    return "round %d, save %d%s" % (round_, index, "." * ((round_ * 7 + index * 13) % 41))


def kill_round(box, round_, delay, previous):
    """One server gets a burst of saves and is killed after `delay` seconds.
    `previous` is (file content or None, its guidance). Returns the same pair
    for the file left behind, after checking it against the answers."""
    values = [burst_value(round_, index) for index in range(1, KILL_BURST + 1)]
    burst = b"".join(set_call(str(index), "writing.guidance", value) + b"\n"
                     for index, value in enumerate(values, 1))
    # documents[n]: the file once the first n saves are done (0: as before).
    documents = [previous] + [(settings_bytes({"writing.guidance": value}), value) for value in values]
    with box.session() as server:
        pid = server.pid
        server.send_raw(burst)
        time.sleep(delay)
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        result = server.close()
    if result.status != -signal.SIGKILL or result.stderr:
        fail("the server ended with status %r before the kill; stderr %s" % (result.status, show(result.stderr)))
    answers = result.stdout.split(b"\n")[:-1]  # a line cut by the kill is not an answer
    for index, line in enumerate(answers, 1):
        expect_equal("answer %d" % index, line + b"\n", saved_line(str(index), "writing.guidance", values[index - 1]))
    on_disk = box.read_settings()
    # An answered save is on disk; the one in progress may have finished too.
    allowed = documents[len(answers):len(answers) + 2]
    found = [document for document in allowed if document[0] == on_disk]
    if not found:
        fail("after %d answered saves, killed %.3fs after start, the file is %s;\n    allowed: %s"
             % (len(answers), delay, show(on_disk), " or ".join(show(content) for content, _ in allowed)))
    # A kill between creating and renaming the temporary file may leave it.
    left = sorted(os.listdir(box.data)) if os.path.isdir(box.data) else []
    temporary = [name for name in left if temporary_name(box.runner, pid).fullmatch(name)]
    stray = [name for name in left if name not in ("settings.json", LOCK_NAME) and name not in temporary]
    if stray or len(temporary) > 1:
        fail("unexpected files in the settings folder after the kill: %r" % (left,))
    for name in temporary:
        os.remove(os.path.join(box.data, name))
    return found[0]


def calibrate(box):
    """How long one whole burst takes, from the start of the process to the
    last answer: kills are spread over that time and a little beyond."""
    started = time.monotonic()
    with box.session() as server:
        server.send_raw(b"".join(set_call(str(index), "writing.guidance", burst_value(0, index)) + b"\n"
                                 for index in range(1, KILL_BURST + 1)))
        for index in range(1, KILL_BURST + 1):
            expect_equal("answer %d" % index, server.receive(),
                         saved_line(str(index), "writing.guidance", burst_value(0, index)))
        elapsed = time.monotonic() - started
        expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
    return elapsed


def crash_safety_case(runner):
    rounds = KILL_ROUNDS[flavour(runner)]
    seed = random.randrange(1 << 30)

    def body():
        rng = random.Random(seed)
        with Sandbox(runner) as box:
            window = calibrate(box) * 1.2
            previous = (box.read_settings(), burst_value(0, KILL_BURST))
            for round_ in range(1, rounds + 1):
                if round_ % 4 == 1 and previous[0] is not None:
                    os.remove(box.settings_file)  # this round starts without a file
                    previous = (None, None)
                delay = rng.uniform(0.0, window)
                try:
                    previous = kill_round(box, round_, delay, previous)
                except CaseFailure as failure:
                    raise CaseFailure("round %d of %d (seed %d): %s" % (round_, rounds, seed, failure))
            # The file left by the last kill loads and shows what was saved.
            saved = {} if previous[1] is None else {"writing.guidance": previous[1]}
            expect_completed(box.serve([tool_call("1", "get_settings", "{}")]), status=0,
                             stdout=get_line("1", box.storage_path, saved), stderr=b"")

    note = " (Wine: fewer rounds; SIGKILL ends the Wine process of the program)" if runner.windows else ""
    return Case("reliability/crash safety/killed at a random moment while saving", body,
                input="%d rounds of %d set_setting calls, each killed by SIGKILL at a random moment%s; "
                      "every fourth round starts without a file; seed %d" % (rounds, KILL_BURST, note, seed))


# ---------------------------------------------------------------- two servers at once

class FileWatcher(threading.Thread):
    """Reads the settings file over and over while servers save it; keeps
    the first content that is not allowed: `allowed` is a set of contents
    (None for no file) or a function of the content saying whether it is."""

    def __init__(self, path, allowed):
        super().__init__(daemon=True)
        self.path = path
        self.allowed = allowed if callable(allowed) else allowed.__contains__
        self.reads = 0
        self.wrong = None
        self.halt = threading.Event()

    def run(self):
        while not self.halt.is_set() and self.wrong is None:
            try:
                with open(self.path, "rb") as handle:
                    content = handle.read()
            except FileNotFoundError:
                content = None
            self.reads += 1
            if not self.allowed(content):
                self.wrong = content

    def stop(self):
        self.halt.set()
        self.join()


def burst_answers(server, label, key, values):
    """Checks one server's answers: every save succeeds, also when the other
    server's save of the same file is in the way at that moment (Windows
    retries a move refused for that reason)."""
    for index, value in enumerate(values, 1):
        expect_equal("%s server's answer %d" % (label, index), server.receive(),
                     saved_line(str(index), key, value))


def race_round(runner, box, round_, initial):
    guidance = ["guidance %d.%d" % (round_, index) for index in range(1, RACE_BURST + 1)]
    terms = [["term %d.%d" % (round_, index)] for index in range(1, RACE_BURST + 1)]
    # Every save lands on what the file holds then: any of one server's values
    # may sit beside any of the other's, and neither is ever lost again.
    allowed = {initial}
    for first_value in [None] + guidance:
        for second_value in [None] + terms:
            values = {}
            if first_value is not None:
                values["writing.guidance"] = first_value
            if second_value is not None:
                values["writing.blockedTerms"] = second_value
            allowed.add(settings_bytes(values, handMade=True))
    watcher = FileWatcher(box.settings_file, allowed)
    with box.session() as first, box.session() as second:
        for server in (first, second):
            server.send(PING)
            expect_equal("answer to ping", server.receive(), PONG)  # both have loaded the file
        watcher.start()
        try:
            first.send_raw(b"".join(set_call(str(i), "writing.guidance", v) + b"\n" for i, v in enumerate(guidance, 1)))
            second.send_raw(b"".join(set_call(str(i), "writing.blockedTerms", v) + b"\n"
                                     for i, v in enumerate(terms, 1)))
            burst_answers(first, "first", "writing.guidance", guidance)
            burst_answers(second, "second", "writing.blockedTerms", terms)
        finally:
            watcher.stop()
        if watcher.wrong is not None:
            fail("read %d while both servers saved: %s" % (watcher.reads, show(watcher.wrong)))
        both = {"writing.blockedTerms": terms[-1], "writing.guidance": guidance[-1]}
        expect_equal("file after both bursts", box.read_settings(), settings_bytes(both, handMade=True))
        second.send(set_call('"last"', "website.maxH1Words", 12))
        expect_equal("second server's last answer", second.receive(), saved_line('"last"', "website.maxH1Words", 12))
        both["website.maxH1Words"] = 12
        expect_equal("file after the last save", box.read_settings(), settings_bytes(both, handMade=True))
        expect_completed(first.close(), status=0, stdout=b"", stderr=b"")
        expect_completed(second.close(), status=0, stdout=b"", stderr=b"")
    expect_equal("files afterwards", box.files(), ["data", "data/settings.json", "data/" + LOCK_NAME])


def concurrent_case(runner):
    rounds = RACE_ROUNDS[flavour(runner)]

    def body():
        with Sandbox(runner) as box:
            initial = b'{"global":{},"handMade":true,"projects":{},"version":1}'
            for round_ in range(1, rounds + 1):
                box.write_settings(initial)
                try:
                    race_round(runner, box, round_, initial)
                except CaseFailure as failure:
                    raise CaseFailure("round %d of %d: %s" % (round_, rounds, failure))

    return Case("reliability/two servers/saving different keys at once", body,
                input="%d rounds: two servers each save %d values of their own key at the same time while "
                      "the file is read over and over; both keys' last values stay; then the second saves "
                      "once more" % (rounds, RACE_BURST))


# ---------------------------------------------------------------- refused saves

Refusal = collections.namedtuple("Refusal", [
    "name",         # what stands in the way
    "refuse",       # refuse(box, user): done after the server has loaded the file
    "allow",        # allow(box, user): lets the next save through
    "data",         # the settings folder, relative to the box ("data" holds a file at the start)
    "message",      # message(storage path): the whole failure text
    "windows_tail", # Windows: only the tail is fixed (Wine's texts differ); None: not shown there
    "needs_user",   # permission bits must bind: runs as another user when the suite runs as root
])

# The file each refused-save case starts from.
REFUSAL_STORED = b'{"global":{"writing.guidance":"before"},"handMade":true,"projects":{},"version":1}'

NOT_WINE_BITS = "Linux permission bits do not bind Wine, which runs as the prefix's owner"


def refusals():
    def lock(folder, user):
        os.makedirs(folder, exist_ok=True)
        if user is not None:
            os.chown(folder, user.pw_uid, user.pw_gid)
        os.chmod(folder, 0o555)

    def give_to(path, user):
        if user is not None:
            os.chown(path, user.pw_uid, user.pw_gid)

    def folder_in_its_place(box, user):
        os.remove(box.settings_file)
        os.mkdir(box.settings_file)
        box.write("data/settings.json/keep.txt", b"not settings\n")

    def remove_folder_in_its_place(box, user):
        # The user puts the file back: the change kept pending lands on it.
        os.remove(box.path("data/settings.json/keep.txt"))
        os.rmdir(box.settings_file)
        box.write_settings(REFUSAL_STORED)

    def could_not_save(reason):
        return lambda storage: "Could not save %s: %s" % (storage, reason)

    return [
        Refusal("read-only settings folder",
                lambda box, user: lock(box.data, user), lambda box, user: os.chmod(box.data, 0o755),
                "data", lambda storage: "Permission denied (os error 13)", None, True),
        Refusal("settings folder missing below a read-only one",
                lambda box, user: lock(box.path("locked"), user),
                lambda box, user: os.chmod(box.path("locked"), 0o755),
                "locked/data", lambda storage: "Permission denied (os error 13)", None, True),
        Refusal("read-only settings file",
                lambda box, user: os.chmod(box.settings_file, 0o444),
                lambda box, user: os.chmod(box.settings_file, 0o644),
                "data", could_not_save("Permission denied (os error 13)"), None, False),
        # Anyone may create files in a sticky folder, but only a file's owner
        # may replace it: the temporary file is made, the rename is refused.
        Refusal("file of another owner in a sticky folder",
                lambda box, user: os.chmod(box.data, 0o1777),
                lambda box, user: give_to(box.settings_file, user),
                "data", could_not_save("Operation not permitted (os error 1)"), None, True),
        Refusal("a folder in the file's place", folder_in_its_place, remove_folder_in_its_place,
                "data", could_not_save("Is a directory (os error 21)"), " (os error 5)", False),
    ]


def refusal_skip(runner, refusal, user):
    if runner.windows:
        if refusal.windows_tail is None:
            return ("Wine replaces a read-only file without complaint" if refusal.name == "read-only settings file"
                    else NOT_WINE_BITS)
        return None
    if not refusal.needs_user:
        return None
    if os.geteuid() != 0:
        if refusal.name.startswith("file of another owner"):
            return "needs root to give the settings file to another owner"
        return None
    if user is None:
        return "running as root and there is no account 'nobody' to drop to"
    return None


def refused_case(runner, refusal):
    user = other_user() if refusal.needs_user and not runner.windows and os.geteuid() == 0 else None
    stored = REFUSAL_STORED
    had_file = refusal.data == "data"

    def body():
        with Sandbox(runner) as box:
            data = box.path(*refusal.data.split("/"))
            env = {"SETTINGS_DATA_HOME": runner.native(data)}
            storage = runner.join(env["SETTINGS_DATA_HOME"], "settings.json")
            if had_file:
                box.write_settings(stored)
            spawner, scratch_mode = runner, None
            if user is not None:
                if had_file:
                    os.chmod(box.data, 0o755)
                    os.chmod(box.settings_file, 0o644)
                spawner = UserRunner(runner, user)
                scratch_mode = stat.S_IMODE(os.stat(runner.scratch).st_mode)
                os.chmod(runner.scratch, 0o711)
                os.chmod(box.root, 0o755)
            try:
                with Session(spawner, [], env, box.root, 30.0) as server:
                    exchange_refused(runner, box, server, refusal, user, storage, had_file)
            finally:
                if scratch_mode is not None:
                    os.chmod(runner.scratch, scratch_mode)
            values = {"website.maxH1Words": 12, "writing.guidance": "after"}
            expected = settings_bytes(values, handMade=True) if had_file else settings_bytes(values)
            expect_equal("file after the save that was let through",
                         box.read(os.path.join(refusal.data, "settings.json")), expected)
            expect_equal("files left in the settings folder", sorted(os.listdir(data)), ["settings.json", LOCK_NAME])

    return Case("reliability/refused save/%s" % refusal.name, body, skip=refusal_skip(runner, refusal, user),
                input="%s; set H1 12 (refused); get_settings; let saves through; set guidance \"after\"%s"
                      % (refusal.name, " (run as the user nobody)" if user is not None else ""))


def exchange_refused(runner, box, server, refusal, user, storage, had_file):
    server.send(PING)
    expect_equal("answer to ping", server.receive(), PONG)  # the file is loaded now
    refusal.refuse(box, user)
    before = listing(box.root)
    server.send(set_call("1", "website.maxH1Words", 12))
    answer = server.receive()
    if runner.windows:
        prefix = "Could not save %s: " % storage
        expect_match("answer to the refused save", answer, failed_line_pattern("1", prefix, refusal.windows_tail))
    else:
        expect_equal("answer to the refused save", answer, failed_line("1", refusal.message(storage)))
    # Nothing changed on disk: the old file intact, no temporary file left;
    # only the empty lock file, where the folder let it be created.
    expect_equal("files after the refused save", without_lock_file(listing(box.root)), before)
    kept = {"website.maxH1Words": 12}
    if had_file:
        kept["writing.guidance"] = "before"
    server.send(tool_call("2", "get_settings", "{}"))
    expect_equal("answer to get_settings", server.receive(), get_line("2", storage, kept))
    refusal.allow(box, user)
    server.send(set_call("3", "writing.guidance", "after"))
    expect_equal("answer to the next save", server.receive(), saved_line("3", "writing.guidance", "after"))
    expect_completed(server.close(), status=0, stdout=b"", stderr=b"")


# ---------------------------------------------------------------- durability order

TRACED_CALLS = "fsync,fdatasync,rename,renameat,renameat2"
# One traced call as strace -f -y writes it: "<pid> <name>(<arguments>) = <result>".
TRACE_LINE = re.compile(r"^\d+ +(\w+)\((.*)\) += (-?\d+)")


def strace_skip(runner):
    """Why the durability order cannot be traced here, or None."""
    if runner.windows:
        return "strace would show Wine's calls, not the program's own"
    if shutil.which("strace") is None:
        return "strace is not installed"
    probe = subprocess.run(["strace", "-f", "-o", os.devnull, "true"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    if probe.returncode != 0:
        return "strace cannot trace here: %s" % probe.stderr.decode(errors="replace").strip()
    return None


def quoted_texts(arguments):
    """The path texts among a traced call's arguments (strace quotes them)."""
    return [json.loads('"%s"' % text) for text in re.findall(r'"((?:[^"\\]|\\.)*)"', arguments)]


def traced_calls(trace):
    """(name, arguments, result) of every completed call in strace's output."""
    calls = []
    for line in trace.decode(errors="replace").splitlines():
        match = TRACE_LINE.match(line)
        if match:
            calls.append((match.group(1), match.group(2), int(match.group(3))))
    return calls


def durability_case(runner):
    """A save writes a temporary file, makes it durable, renames it over the
    settings file and then makes the folder's new entry durable: a power cut
    at any point leaves the old file or the new one, whole."""
    def body():
        with Sandbox(runner) as box:
            box.write_settings(settings_bytes({"writing.guidance": "before"}))
            trace_file = box.path("strace.txt")
            command = ["strace", "-f", "-y", "-qq", "-o", trace_file, "-e", "trace=" + TRACED_CALLS]
            save = tool_call("1", "set_setting", arg({"scope": "global", "key": "website.maxH1Words", "value": 12}))
            env = runner.environment(box.env)
            # The sanitizer build's leak check cannot run under a tracer.
            env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
            completed = subprocess.run(command + runner.command([]), input=save + b"\n", capture_output=True,
                                       env=env, cwd=box.root, timeout=60, check=False)
            expect_equal("exit status (stderr %s)" % show(completed.stderr), completed.returncode, 0)
            expect_equal("settings file after the save", box.read_settings(),
                         settings_bytes({"website.maxH1Words": 12, "writing.guidance": "before"}))
            with open(trace_file, "rb") as handle:
                calls = traced_calls(handle.read())
            shown = "\n".join("%s(%s) = %d" % call for call in calls)
            renames = [(i, quoted_texts(args)) for i, (name, args, result) in enumerate(calls)
                       if name.startswith("rename") and result == 0]
            onto_settings = [(i, texts[0]) for i, texts in renames if texts[1:] == [box.settings_file]]
            expect_equal("renames onto settings.json in\n" + shown, len(onto_settings), 1)
            rename_at, temporary = onto_settings[0]
            expect_true("the temporary file %s lies in the settings folder" % temporary,
                        os.path.dirname(temporary) == box.data, shown)

            def synced(path, calls_range):
                return any(calls[i][0] in ("fsync", "fdatasync") and calls[i][2] == 0
                           and calls[i][1].endswith("<%s>" % path) for i in calls_range)
            expect_true("the temporary file is flushed before the rename", synced(temporary, range(rename_at)), shown)
            expect_true("the folder is flushed after the rename",
                        synced(box.data, range(rename_at + 1, len(calls))), shown)

    return Case("reliability/durability order/temporary file flushed, renamed, folder flushed", body,
                input="set H1 12 under strace -f -e trace=%s" % TRACED_CALLS, skip=strace_skip(runner))


def cases(runner):
    out = [crash_safety_case(runner), concurrent_case(runner), durability_case(runner)]
    out.extend(refused_case(runner, refusal) for refusal in refusals())
    return out
