"""Black-box harness: runs velmora-settings as a child process.

The suite sees only what a user sees: standard streams, the exit status and
files on disk. Everything here is standard-library Python 3.

API for case modules
--------------------

A case module is a file ``cases_<area>.py`` beside this one with a function
``cases(runner)`` returning a list of ``Case`` objects. run_e2e.py finds the
modules, runs the cases in order and prints every failure with its input.

``Case(name, body, input=None, skip=None)``
    ``name`` is "<area>/<table>/<row>" and must be unique. ``body`` is a
    callable without arguments that raises ``CaseFailure`` (through the
    ``expect_*`` helpers) when the executable misbehaves. ``input`` is the
    text printed with a failure (what was sent, which arguments, which
    file). ``skip`` is a reason text: the case is then reported as skipped,
    never run (for example a link case under Wine).

``Runner`` (one per suite run, handed to ``cases``)
    ``kind``                  "posix" or "windows".
    ``windows``               True for the .exe run through Wine.
    ``run(args=(), stdin_bytes=b"", env_extra=..., cwd=None, timeout=None)``
        Runs the executable once and returns ``Completed(status, stdout,
        stderr)`` (a tuple: exit status, stdout bytes, stderr bytes). The
        child's environment holds only what the harness needs (Wine's
        variables, sanitizer options) plus ``env_extra``; ``env_extra`` is
        required so that no run can touch a shared settings file by
        accident: pass ``sandbox.env`` or an explicit dict. A value of None
        in ``env_extra`` leaves that variable undefined. ``HOME`` is passed
        to a Wine run as ``WINEHOME`` (Wine drops ``HOME`` itself). Every run
        has a timeout (``DEFAULT_TIMEOUT`` seconds unless given); a hang is
        killed and fails the case.
    ``serve(lines, env_extra, cwd=None, args=(), timeout=None)``
        Server mode with a fixed transcript: each element of ``lines`` (bytes)
        is sent followed by a line feed, then input ends. Returns
        ``Completed``.
    ``session(env_extra, cwd=None, args=(), timeout=None)``
        A live server: ``send(line)``, ``send_raw(bytes)``, ``receive()``
        (one response line, line feed included, with a timeout),
        ``close_output()`` (the host stops reading), ``close()`` (ends
        input, returns ``Completed`` with the output that was not received)
        and ``pid`` (POSIX: the program's process id). Use it as a context
        manager.
    ``native(linux_path)``    the path text to give the executable: unchanged
                              on POSIX, ``Z:\\a\\b`` for ``/a/b`` on Windows.
    ``key(linux_folder)``     the project key the executable must produce for
                              an existing folder (``realpath``; Windows
                              ``\\\\?\\Z:\\...``).
    ``join(base, *names)``    the executable's own joining of path texts ("/"
                              or "\\", no separator after an empty base or a
                              trailing separator, Windows' bare-drive rule).
    ``os_error(posix_errno, windows_code)`` the " (os error N)" tail of an
                              operating-system message for this build.

``Sandbox(runner)`` (a context manager: a fresh temporary folder per case)
    ``root``                  the folder (Linux path, links resolved); runs
                              use it as their current folder by default.
    ``data``                  ``root/data``, named by ``SETTINGS_DATA_HOME``
                              in ``env``; not created until a save creates it.
    ``settings_file``         ``data/settings.json`` (Linux path).
    ``storage_path``          the settings path as the executable reports it.
    ``env``                   ``{"SETTINGS_DATA_HOME": native(data)}`` (a new
                              dict each time: add to it freely).
    ``path(*parts)``, ``mkdir(*parts)``, ``write(rel, data)``,
    ``read(rel)``, ``write_settings(data)``, ``read_settings()`` (None when
    absent), ``files()`` (every file and folder below ``root``, relative,
    sorted: shows what a run created), ``run(...)``, ``serve(lines, ...)``
    and ``session(...)`` (the runner's, with ``env`` and ``cwd`` defaulted to
    the sandbox's).

Expected output is built from literal texts; nothing the program printed is
parsed and written again before comparing.
    ``json_text(s)``          a JSON string literal in the system's escaping.
    ``compact(value)``, ``pretty(value)`` an expected Python value (dict, list,
                              str, int, bool, None, ``Raw("12.0")`` for
                              a number text) in the compact or the pretty
                              form: members in UTF-8 byte order of their
                              keys, two-space indentation, "{}" and "[]".
    ``result_line(id_text, result_text)``, ``error_line(id_text, code,
    message)``, ``PARSE_ERROR_LINE``, ``method_not_found(id_text)``: whole
    response lines (bytes, line feed included).
    ``tool_success(structured_text)`` and ``tool_failure(message)``: the
    ``result`` text of a tools/call; ``tool_line(id_text, result_text)``.
    ``request(id_text, method, params_text=None)`` and
    ``tool_call(id_text, name, arguments_text=None)``: request lines (bytes,
    no line feed; an ``id_text`` of None makes a notification). ``arg(obj)``
    writes a Python value as JSON input text.

A minimal module (cases_example.py):

    from harness import Case, Sandbox, expect_completed

    def cases(runner):
        def unconfigured():
            with Sandbox(runner) as box:
                page = box.write("site/index.html", "<h1>Hi</h1>")
                result = box.run(["check", runner.native(page)])
                expect_completed(result, status=2, stdout=EXPECTED_REPORT, stderr=b"")
        return [Case("example/check/nothing configured", unconfigured,
                     input="check <box>/site/index.html, no settings file")]

Permission bits bind no one running as root (as CI does):
    ``unprivileged(box)``     a context manager giving what to start the
                              program with so that they bind: as root a
                              ``UserRunner`` for the user nobody (with ``run``
                              and usable with ``Session``), the scratch folder
                              and the box opened for it; else the runner.
    ``permission_bits_skip(runner)`` the reason such a case cannot run here
                              (Wine; root without a user nobody), or None.

Assertions (each raises ``CaseFailure`` with both sides shown):
    ``expect_equal(label, got, expected)``,
    ``expect_completed(result, status=..., stdout=..., stderr=...)`` (only
    the parts given are compared, each against bytes or a compiled bytes
    pattern matched in full; all mismatches are reported together),
    ``expect_match(label, got, pattern)``,
    ``expect_true(label, condition, detail="")``, ``fail(message)``.
"""

import collections
import contextlib
import os
import pwd
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

DEFAULT_TIMEOUT = 30.0
WINE_SETUP_TIMEOUT = 300.0

Completed = collections.namedtuple("Completed", ["status", "stdout", "stderr"])


class CaseFailure(Exception):
    """A case's observation differs from what the program must do."""


class Case:
    def __init__(self, name, body, input=None, skip=None):
        self.name = name
        self.body = body
        self.input = input
        self.skip = skip


# ---------------------------------------------------------------- display

def show(data, limit=400):
    """A readable, bounded rendering of bytes or text for failure reports."""
    if data is None:
        return "None"
    text = repr(data)
    if len(text) <= limit:
        return text
    half = limit // 2
    size = len(data)
    return "%s ... %s (%d %s)" % (text[:half], text[-half:], size,
                                 "bytes" if isinstance(data, bytes) else "chars")


def _first_difference(a, b):
    for index, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return index
    return min(len(a), len(b))


def _around(data, index, width=120):
    start = max(0, index - width // 2)
    return repr(data[start:start + width])


def describe_difference(got, expected):
    if isinstance(got, (bytes, str)) and isinstance(expected, type(got)):
        if len(got) + len(expected) <= 600:
            return "expected %s\n      got %s" % (show(expected, 10**6), show(got, 10**6))
        index = _first_difference(got, expected)
        return ("first difference at offset %d (expected length %d, got %d)\n"
                "      expected %s\n      got      %s"
                % (index, len(expected), len(got), _around(expected, index), _around(got, index)))
    return "expected %s\n      got %s" % (show(expected), show(got))


def fail(message):
    raise CaseFailure(message)


def expect_equal(label, got, expected):
    if got != expected:
        raise CaseFailure("%s differs:\n      %s" % (label, describe_difference(got, expected)))


def expect_match(label, got, pattern):
    """`pattern` is a compiled bytes regular expression matched in full."""
    if pattern.fullmatch(got) is None:
        raise CaseFailure("%s does not match %s:\n      got %s" % (label, show(pattern.pattern), show(got)))


def expect_true(label, condition, detail=""):
    if not condition:
        raise CaseFailure("%s%s" % (label, (": " + detail) if detail else ""))


_UNSET = object()


def expect_completed(result, status=_UNSET, stdout=_UNSET, stderr=_UNSET):
    problems = []
    if status is not _UNSET and result.status != status:
        problems.append("exit status: expected %r, got %r" % (status, result.status))
    for label, got, expected in (("stdout", result.stdout, stdout), ("stderr", result.stderr, stderr)):
        if expected is _UNSET:
            continue
        if hasattr(expected, "fullmatch"):
            if expected.fullmatch(got) is None:
                problems.append("%s does not match %s:\n      got %s" % (label, show(expected.pattern), show(got)))
        elif got != expected:
            problems.append("%s differs:\n      %s" % (label, describe_difference(got, expected)))
    if problems:
        if status is _UNSET or result.status == status:
            problems.append("(exit status %r)" % (result.status,))
        if stderr is _UNSET and result.stderr:
            problems.append("stderr was %s" % show(result.stderr))
        raise CaseFailure("\n    ".join(problems))


# ---------------------------------------------------------------- expected texts

_ESCAPES = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r"}


def json_text(s):
    """A JSON string literal as the system writes it: only the quotation mark,
    the backslash and characters below U+0020 are escaped."""
    out = ['"']
    for ch in s:
        if ch in _ESCAPES:
            out.append(_ESCAPES[ch])
        elif ord(ch) < 0x20:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


class Raw(str):
    """A JSON value text that compact() and pretty() write as it is, for
    numbers whose exact form matters ("12.0", "0.1", "18446744073709551615")."""


def _sorted_items(mapping):
    return sorted(mapping.items(), key=lambda item: item[0].encode("utf-8"))


def compact(value):
    if isinstance(value, Raw):
        return str(value)
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return json_text(value)
    if isinstance(value, list):
        return "[" + ",".join(compact(item) for item in value) + "]"
    if not isinstance(value, dict):
        raise TypeError("no expected form for %r: give numbers with a fraction as Raw text" % (value,))
    return "{" + ",".join(json_text(k) + ":" + compact(v) for k, v in _sorted_items(value)) + "}"


def pretty(value, indent=0):
    if isinstance(value, list) and value:
        inner = "  " * (indent + 1)
        return ("[\n" + ",\n".join(inner + pretty(item, indent + 1) for item in value)
                + "\n" + "  " * indent + "]")
    if isinstance(value, dict) and value:
        inner = "  " * (indent + 1)
        return ("{\n" + ",\n".join(inner + json_text(k) + ": " + pretty(v, indent + 1)
                                   for k, v in _sorted_items(value))
                + "\n" + "  " * indent + "}")
    return compact(value)


def _line(text):
    return (text + "\n").encode("utf-8")


def result_line(id_text, result_text):
    return _line('{"id":%s,"jsonrpc":"2.0","result":%s}' % (id_text, result_text))


def error_line(id_text, code, message):
    return _line('{"error":{"code":%d,"message":%s},"id":%s,"jsonrpc":"2.0"}'
                 % (code, json_text(message), id_text))


PARSE_ERROR_LINE = b'{"error":{"code":-32700,"message":"Invalid JSON"},"id":null,"jsonrpc":"2.0"}\n'


def method_not_found(id_text):
    return error_line(id_text, -32601, "Method not found")


def tool_success(structured_text):
    return ('{"content":[{"text":%s,"type":"text"}],"isError":false,"structuredContent":%s}'
            % (json_text(structured_text), structured_text))


def tool_failure(message):
    return '{"content":[{"text":%s,"type":"text"}],"isError":true}' % json_text(message)


def tool_line(id_text, result_text):
    return result_line(id_text, result_text)


def arg(value):
    """A Python value as JSON input text (inputs only, never expectations)."""
    import json
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def request(id_text, method, params_text=None):
    parts = ['"jsonrpc":"2.0"']
    if id_text is not None:
        parts.append('"id":%s' % id_text)
    parts.append('"method":%s' % json_text(method))
    if params_text is not None:
        parts.append('"params":%s' % params_text)
    return ("{" + ",".join(parts) + "}").encode("utf-8")


def tool_call(id_text, name, arguments_text=None):
    params = '{"name":%s' % json_text(name)
    if arguments_text is not None:
        params += ',"arguments":%s' % arguments_text
    return request(id_text, "tools/call", params + "}")


# ---------------------------------------------------------------- wine

class WineServer:
    """The persistent wineserver of one build tree's prefix.

    Under ctest the wine.setup fixture creates the prefix and starts the
    server. Run standalone, the harness starts it (through cmake/wine-env.sh
    when present, which also creates the prefix) and stops it again at the
    end. A server that vanished mid-run is started and warmed up again before
    the next run.
    """

    SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "cmake", "wine-env.sh")

    def __init__(self, build_dir):
        self.build_dir = os.path.abspath(build_dir)
        self.prefix = os.path.join(self.build_dir, "wineprefix")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", "/root"),
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            "LANG": "C.UTF-8",
        }
        self.up_at_start = None
        self.prepared = False

    def _socket_paths(self):
        """Where the server of this prefix listens: /tmp/.wine-<uid>, or the
        folder whose name the prefix's `wineserver` file holds (Debian)."""
        try:
            st = os.stat(self.prefix)
        except OSError:
            return []
        folders = ["/tmp/.wine-%d" % os.getuid()]
        try:
            with open(os.path.join(self.prefix, "wineserver")) as handle:
                folders.append(os.path.join("/tmp", handle.read().strip()))
        except OSError:
            pass
        return [os.path.join(folder, "server-%x-%x" % (st.st_dev, st.st_ino), "socket") for folder in folders]

    def is_up(self):
        for path in self._socket_paths():
            if not os.path.exists(path):
                continue
            probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                probe.settimeout(2.0)
                probe.connect(path)
                return True
            except OSError:
                pass
            finally:
                probe.close()
        return False

    def _quiet(self, command, timeout=WINE_SETUP_TIMEOUT):
        subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=timeout, check=False)

    def ensure(self):
        up = self.is_up()
        if self.up_at_start is None:
            self.up_at_start = up
        if up:
            if not self.prepared:
                self._let_environment_through()
            return
        if self.prepared:
            sys.stderr.write("e2e: wineserver was gone; starting it again\n")
        if os.access(self.SCRIPT, os.X_OK):
            self._quiet([self.SCRIPT, "ensure", self.build_dir])
        else:
            self._start()
        self._let_environment_through()
        if not self.is_up():
            raise RuntimeError("wineserver for %s does not come up" % self.prefix)

    def _start(self):
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            sys.stderr.write("e2e: creating the Wine prefix %s\n" % self.prefix)
            self._quiet(["wineboot", "--init"])
            self._quiet(["wineserver", "-w"])
        self._quiet(["wineserver", "-p"], timeout=60)
        # A first piped run would hand its pipes to Wine's background
        # processes; one run without pipes settles them.
        self._quiet(["wine", "cmd", "/c", "exit"])

    def _let_environment_through(self):
        # Wine sets these variables from this registry key; without its
        # values, each reaches the program as the test defines it (or not at
        # all): the settings folder, and the folders agent hosts live in.
        for name in ("LOCALAPPDATA", "APPDATA", "USERPROFILE"):
            self._quiet(["wine", "reg", "delete", r"HKCU\Volatile Environment", "/v", name, "/f"],
                        timeout=60)
        self.prepared = True

    def stop(self):
        """Stops the server when this run started it."""
        if self.up_at_start is False:
            self._quiet(["wineserver", "-k"], timeout=60)
            self.up_at_start = None


# ---------------------------------------------------------------- runner

def flavour(runner):
    """How a build runs, for the cases whose rounds, limits or waits depend on
    it: "wine", "asan" (a sanitized POSIX build, named so by its build folder)
    or "native"."""
    if runner.windows:
        return "wine"
    if "asan" in os.path.basename(runner.build_dir.rstrip("/")).lower():
        return "asan"
    return "native"


_SANITIZER_VARIABLES = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "ASAN_SYMBOLIZER_PATH")


class Runner:
    def __init__(self, exe, kind, build_dir):
        if kind not in ("posix", "windows"):
            raise ValueError("kind must be posix or windows")
        self.exe = os.path.abspath(exe)
        self.kind = kind
        self.windows = kind == "windows"
        self.build_dir = os.path.abspath(build_dir)
        self.wine = WineServer(self.build_dir) if self.windows else None
        self.scratch = tempfile.mkdtemp(prefix="vs-e2e-")

    def close(self):
        if self.wine is not None:
            self.wine.stop()
        shutil.rmtree(self.scratch, ignore_errors=True)

    # ------------------------------------------------------------ processes

    def command(self, args):
        if self.windows:
            return ["wine", self.exe] + list(args)
        return [self.exe] + list(args)

    def environment(self, env_extra):
        if env_extra is None:
            raise ValueError("every run needs an explicit environment (use a Sandbox's env)")
        if self.windows:
            env = dict(self.wine.env)
        else:
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
        for name in _SANITIZER_VARIABLES:
            if name in os.environ:
                env[name] = os.environ[name]
        for name, value in env_extra.items():
            if value is None:
                env.pop(name, None)
            elif self.windows and name == "HOME":
                env["WINEHOME"] = value
            else:
                env[name] = value
        return env

    def _spawn(self, args, env_extra, cwd, stdin, stdout, stderr):
        if self.windows:
            self.wine.ensure()
        return subprocess.Popen(self.command(args), stdin=stdin, stdout=stdout, stderr=stderr,
                                env=self.environment(env_extra), cwd=cwd or self.scratch,
                                start_new_session=True)

    @staticmethod
    def _kill(process):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except OSError:
            pass

    def run(self, args=(), stdin_bytes=b"", env_extra=None, cwd=None, timeout=None):
        completed = self._run_once(args, stdin_bytes, env_extra, cwd, timeout)
        # Once in a long run, Wine ends a program it never started with
        # status 1 and no output at all. The program's only silent status 1
        # is `get` of a key that is not set, which reads and writes nothing,
        # so running it again is harmless and gives the same answer.
        if self.windows and completed == (1, b"", b""):
            again = self._run_once(args, stdin_bytes, env_extra, cwd, timeout)
            if again != completed:
                sys.stderr.write("e2e: Wine gave status 1 and no output for %s; the run again gave status %s\n"
                                 % (" ".join(args), again.status))
            completed = again
        return completed

    def _run_once(self, args, stdin_bytes, env_extra, cwd, timeout):
        timeout = timeout or DEFAULT_TIMEOUT
        process = self._spawn(args, env_extra, cwd, subprocess.PIPE, subprocess.PIPE, subprocess.PIPE)
        try:
            stdout, stderr = process.communicate(stdin_bytes, timeout=timeout)
        except subprocess.TimeoutExpired:
            self._kill(process)
            stdout, stderr = process.communicate()
            raise CaseFailure("no exit within %ss (killed); stdout so far %s, stderr %s"
                              % (timeout, show(stdout), show(stderr)))
        return Completed(process.returncode, stdout, stderr)

    def serve(self, lines, env_extra, cwd=None, args=(), timeout=None):
        return self.run(args, b"".join(line + b"\n" for line in lines), env_extra, cwd, timeout)

    def session(self, env_extra, cwd=None, args=(), timeout=None):
        return Session(self, args, env_extra, cwd, timeout or DEFAULT_TIMEOUT)

    # ------------------------------------------------------------ path forms

    def native(self, linux_path):
        if not self.windows:
            return linux_path
        if not linux_path.startswith("/"):
            return linux_path.replace("/", "\\")
        return "Z:" + linux_path.replace("/", "\\")

    def key(self, linux_folder):
        real = os.path.realpath(linux_folder)
        if not self.windows:
            return real
        return "\\\\?\\Z:" + real.replace("/", "\\")

    def join(self, base, *names):
        separators = ("\\", "/") if self.windows else ("/",)
        for name in names:
            bare_drive = self.windows and len(base) == 2 and base[1] == ":" and base[0].isalpha()
            if base == "" or base.endswith(separators) or bare_drive:
                base = base + name
            else:
                base = base + separators[0] + name
        return base

    def os_error(self, posix_errno, windows_code):
        return " (os error %d)" % (windows_code if self.windows else posix_errno)


class UserRunner:
    """Spawns the program like the runner does, as another user: ``run``
    and ``Session(user_runner, ...)`` work as with the runner."""

    def __init__(self, runner, user):
        self.runner = runner
        self.user = user
        self.windows = runner.windows

    def _drop(self):
        os.setgroups([])
        os.setgid(self.user.pw_gid)
        os.setuid(self.user.pw_uid)

    def _spawn(self, args, env_extra, cwd, stdin, stdout, stderr):
        return subprocess.Popen(self.runner.command(args), stdin=stdin, stdout=stdout, stderr=stderr,
                                env=self.runner.environment(env_extra), cwd=cwd or self.runner.scratch,
                                start_new_session=True, preexec_fn=self._drop)

    _kill = staticmethod(Runner._kill)
    run = Runner.run
    _run_once = Runner._run_once


def other_user():
    """The account to run as when this suite runs as root: permission bits
    mean nothing to root. None when no such account exists."""
    try:
        return pwd.getpwnam("nobody")
    except KeyError:
        return None


def permission_bits_skip(runner):
    """Why a case that needs permission bits to refuse cannot run, or None.
    As root such a case runs as the user nobody (see ``unprivileged``)."""
    if runner.windows:
        return "Linux permission bits do not bind Wine, which runs as the prefix's owner"
    if os.geteuid() == 0 and other_user() is None:
        return "running as root and there is no account 'nobody' to drop to"
    return None


@contextlib.contextmanager
def unprivileged(box):
    """The runner to start the program with so that permission bits bind: as
    root, a ``UserRunner`` for nobody, with the scratch folder and the box
    opened for it to reach (restored afterwards); otherwise the runner."""
    runner = box.runner
    if os.geteuid() != 0:
        yield runner
        return
    scratch_mode = os.stat(runner.scratch).st_mode & 0o7777
    os.chmod(runner.scratch, 0o711)
    os.chmod(box.root, 0o755)
    try:
        yield UserRunner(runner, other_user())
    finally:
        os.chmod(runner.scratch, scratch_mode)


class Session:
    """A running server whose responses are read one line at a time."""

    def __init__(self, runner, args, env_extra, cwd, timeout):
        self.timeout = timeout
        self._stderr = tempfile.TemporaryFile()
        self._process = runner._spawn(args, env_extra, cwd, subprocess.PIPE, subprocess.PIPE, self._stderr)
        self._fd = self._process.stdout.fileno()
        self._buffer = b""
        self._ended = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self._process.poll() is None:
            Runner._kill(self._process)
            self._process.wait()
        for stream in (self._process.stdin, self._process.stdout):
            try:
                stream.close()
            except OSError:
                pass
        self._stderr.close()
        return False

    @property
    def pid(self):
        """The process id of the program itself on POSIX (under Wine, the
        id of the Linux process, not the Windows one)."""
        return self._process.pid

    def send_raw(self, data):
        try:
            self._process.stdin.write(data)
            self._process.stdin.flush()
        except BrokenPipeError:
            raise CaseFailure("the server stopped reading its input (status %r)" % self._process.poll())

    def send(self, line):
        self.send_raw(line + b"\n")

    def _fill(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        ready, _, _ = select.select([self._fd], [], [], remaining)
        if not ready:
            return False
        chunk = os.read(self._fd, 65536)
        if not chunk:
            self._ended = True
            return False
        self._buffer += chunk
        return True

    def receive(self, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while b"\n" not in self._buffer:
            if self._ended or not self._fill(deadline):
                raise CaseFailure("no response line %s; unterminated output %s"
                                  % ("(output ended)" if self._ended else "within %ss" % (timeout or self.timeout),
                                     show(self._buffer)))
        line, _, self._buffer = self._buffer.partition(b"\n")
        return line + b"\n"

    def close_output(self):
        """The host stops reading: the server's next write fails."""
        self._process.stdout.close()
        self._ended = True

    def close(self, timeout=None):
        """Ends the input; returns Completed with the unread output."""
        deadline = time.monotonic() + (timeout or self.timeout)
        try:
            self._process.stdin.close()
        except BrokenPipeError:
            pass
        while not self._ended:
            if not self._fill(deadline) and not self._ended:
                Runner._kill(self._process)
                raise CaseFailure("output did not end within %ss after input ended" % (timeout or self.timeout))
        try:
            status = self._process.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            Runner._kill(self._process)
            raise CaseFailure("no exit within %ss after input ended" % (timeout or self.timeout))
        self._stderr.seek(0)
        return Completed(status, self._buffer, self._stderr.read())


# ---------------------------------------------------------------- sandbox

class Sandbox:
    """A fresh folder for one case, with the settings location inside it."""

    def __init__(self, runner):
        self.runner = runner
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="case-", dir=runner.scratch))
        self.data = os.path.join(self.root, "data")
        self.settings_file = os.path.join(self.data, "settings.json")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for folder, subfolders, _ in os.walk(self.root):
            for name in subfolders:
                try:
                    os.chmod(os.path.join(folder, name), 0o755, follow_symlinks=False)
                except (OSError, NotImplementedError):
                    pass
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    @property
    def env(self):
        return {"SETTINGS_DATA_HOME": self.runner.native(self.data)}

    @property
    def storage_path(self):
        return self.runner.join(self.runner.native(self.data), "settings.json")

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def mkdir(self, *parts):
        folder = self.path(*parts)
        os.makedirs(folder, exist_ok=True)
        return folder

    def write(self, rel, data):
        target = self.path(rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as handle:
            handle.write(data.encode("utf-8") if isinstance(data, str) else data)
        return target

    def read(self, rel):
        try:
            with open(self.path(rel), "rb") as handle:
                return handle.read()
        except FileNotFoundError:
            return None

    def write_settings(self, data):
        return self.write(os.path.relpath(self.settings_file, self.root), data)

    def read_settings(self):
        return self.read(os.path.relpath(self.settings_file, self.root))

    def files(self):
        found = []
        for folder, subfolders, names in os.walk(self.root):
            for name in subfolders + names:
                found.append(os.path.relpath(os.path.join(folder, name), self.root))
        return sorted(found)

    def run(self, args=(), stdin_bytes=b"", env_extra=None, cwd=None, timeout=None):
        return self.runner.run(args, stdin_bytes, self.env if env_extra is None else env_extra,
                               cwd or self.root, timeout)

    def serve(self, lines, env_extra=None, cwd=None, args=(), timeout=None):
        return self.runner.serve(lines, self.env if env_extra is None else env_extra, cwd or self.root,
                                 args, timeout)

    def session(self, env_extra=None, cwd=None, args=(), timeout=None):
        return self.runner.session(self.env if env_extra is None else env_extra, cwd or self.root,
                                   args, timeout)
