"""Hostile input: endless lines, special files where files are expected,
link cycles, very deep trees, pages made to slow a scanner down, and JSON
built to strain the reader. Each gets its answer or a clear message, never a
hang or a crash."""

import os
import socket
import subprocess
import tempfile
import time

from harness import (PARSE_ERROR_LINE, Case, CaseFailure, Completed, Sandbox, arg, compact, expect_completed,
                     expect_equal, fail, flavour, json_text, pretty, request, result_line, show, tool_call,
                     tool_failure, tool_success)

MIB = 1048576
BUDGET = 10 * MIB
PING2 = request("2", "ping")
PONG2 = result_line("2", "{}")
METHOD = "Static UTF-8 HTML only; whitespace word count; ignores script, style, template and comments."
CONFIGURED = {"website.maxH1Words": 80, "website.maxParagraphWords": 500, "writing.blockedTerms": ["needle"]}
NOT_POSIX = "needs POSIX facilities (FIFOs, symbolic links, /dev) that the Windows build cannot be given"


# ---------------------------------------------------------------- expected texts

def report(files_checked, violations=()):
    """The pretty report of a configured check without a project, as `check` prints it."""
    document = {"configured": True, "filesChecked": files_checked, "method": METHOD,
                "passed": not violations, "scope": None, "violations": list(violations)}
    return (pretty(document) + "\n").encode("utf-8")


def term_violation(file_text, term="needle"):
    return {"file": file_text, "rule": "writing.blockedTerms", "term": term}


def check_failed(message):
    return ("Settings check: %s\n" % message).encode("utf-8")


def configure(box):
    box.write_settings(compact({"global": CONFIGURED, "projects": {}, "version": 1}))


def get_result(storage, values=None, project=None):
    values = values or {}
    return tool_success('{"effective":%s,"global":{},"localOnly":true,"project":%s,"storagePath":%s}'
                        % (compact(values), compact(project), json_text(storage)))


# ---------------------------------------------------------------- an endless line

def peak_rss_kib(pid):
    """The child's peak resident set so far (VmHWM), in KiB."""
    with open("/proc/%d/status" % pid) as handle:
        for line in handle:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise CaseFailure("no VmHWM in /proc/%d/status" % pid)


def endless_line_case(runner):
    """1 GiB without a line feed, streamed: the loop keeps at most its 16 MiB
    line, answers -32700 once the input ends and exits with status 0."""
    total = 1024 * MIB
    chunk = b"x" * MIB
    # The bound on the peak resident set: the program's own 16 MiB line and
    # little else; a sanitizer's shadow memory and quarantine, or Wine's own
    # libraries (the Linux process is Wine's), add a fixed amount to it.
    limit_mib = {"native": 64, "asan": 256, "wine": 128}[flavour(runner)]

    def body():
        with Sandbox(runner) as box:
            stdout_path, stderr_path = box.path("stdout"), box.path("stderr")
            with open(stdout_path, "w+b") as out, open(stderr_path, "w+b") as err:
                process = runner._spawn([], box.env, box.root, subprocess.PIPE, out, err)
                peak = 0
                try:
                    for sent in range(0, total, len(chunk)):
                        process.stdin.write(chunk)
                        if sent % (64 * MIB) == 0:
                            peak = max(peak, peak_rss_kib(process.pid))
                    process.stdin.flush()
                    peak = max(peak, peak_rss_kib(process.pid))
                    process.stdin.close()
                    status = process.wait(timeout=120)
                except (BrokenPipeError, subprocess.TimeoutExpired) as problem:
                    runner._kill(process)
                    process.wait()
                    fail("the server did not take the whole stream (%s); status %r" % (problem, process.returncode))
                out.seek(0)
                err.seek(0)
                result = (status, out.read(), err.read())
            expect_completed(Completed(*result), status=0, stdout=PARSE_ERROR_LINE, stderr=b"")
            if peak >= limit_mib * 1024:
                fail("peak resident memory %d KiB while reading the line (bound: %d MiB)" % (peak, limit_mib))

    return Case("hostile/input/1 GiB line without a line feed", body,
                input="1 GiB of 'x' on standard input in 1 MiB writes, then end of input; "
                      "peak RSS from /proc/<pid>/status VmHWM must stay under %d MiB" % limit_mib)


# ---------------------------------------------------------------- special settings files

def make_fifo(path):
    os.mkfifo(path)


def make_socket(path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.close()


def link_to(target):
    return lambda path: os.symlink(target, path)


def link_to_fifo(path):
    os.mkfifo(path + ".fifo")
    os.symlink(os.path.basename(path) + ".fifo", path)


# name, how settings.json is made: each is refused without being opened
SPECIAL_SETTINGS = [
    ("FIFO", make_fifo),
    ("link to a FIFO", link_to_fifo),
    ("link to /dev/zero", link_to("/dev/zero")),
    ("link to /dev/urandom", link_to("/dev/urandom")),
    ("Unix socket", make_socket),
]


def special_settings_case(runner, name, make, args):
    def body():
        with Sandbox(runner) as box:
            os.makedirs(box.data)
            make(box.settings_file)
            before = box.files()
            result = box.run(args, PING2 + b"\n", timeout=20)
            expect_completed(result, status=2, stdout=b"", stderr=b"Settings: Invalid argument (os error 22)\n")
            expect_equal("files afterwards", box.files(), before)
    mode = "check" if args else "server"
    return Case("hostile/settings file/%s/%s" % (mode, name), body, skip=NOT_POSIX if runner.windows else None,
                input="settings.json is a %s; arguments %r; stdin ping" % (name, args))


# ---------------------------------------------------------------- special pages and link cycles

def page(box, rel, text="<h1>Plain</h1>"):
    return box.write(rel, text)


def fifo_page(box):
    page(box, "site/index.html")
    os.mkfifo(box.path("site/pipe.html"))


def fifo_other(box):
    page(box, "site/index.html")
    os.mkfifo(box.path("site/pipe"))


def device_links(box):
    page(box, "site/index.html")
    os.symlink("/dev/zero", box.path("site/zero.html"))
    os.symlink("/dev/urandom", box.path("site/random.html"))
    os.mkfifo(box.path("site/pipe"))
    os.symlink("pipe", box.path("site/pipe.html"))


def link_cycle(box):
    page(box, "site/index.html")
    page(box, "site/a/page.html", "<p>needle</p>")
    os.symlink("..", box.path("site/a/up"))
    os.symlink("../..", box.path("site/a/top"))
    os.symlink("self", box.path("site/a/self"))
    os.symlink("two", box.path("site/a/one"))
    os.symlink("one", box.path("site/a/two"))


def only(make_root):
    def build(box):
        os.makedirs(box.path("site"), exist_ok=True)
        make_root(box)
    return build


# name, build(box), path given to check (relative to the box), status, stdout, stderr
SPECIAL_PAGES = [
    ("FIFO named like a page below the root", fifo_page, "site", 2, b"",
     check_failed("Choose an HTML file or directory")),
    ("FIFO without the html extension is ignored", fifo_other, "site", 0, report(1), b""),
    ("links to devices and to a FIFO are skipped while listing", device_links, "site", 0, report(1), b""),
    ("FIFO as the path", only(lambda box: os.mkfifo(box.path("page.html"))), "page.html", 2, b"",
     check_failed("Choose an HTML file or directory")),
    ("link to /dev/zero as the path", only(lambda box: os.symlink("/dev/zero", box.path("zero.html"))),
     "zero.html", 2, b"", check_failed("Choose an HTML file or directory")),
    ("link to /dev/urandom as the path", only(lambda box: os.symlink("/dev/urandom", box.path("random.html"))),
     "random.html", 2, b"", check_failed("Choose an HTML file or directory")),
    ("a device reached through a link to /dev", only(lambda box: os.symlink("/dev", box.path("devices"))),
     "devices/zero", 2, b"", check_failed("Choose an HTML file or directory")),
    ("tree with link cycles", link_cycle, "site", 1, report(2, [term_violation("a/page.html")]), b""),
    ("path through a link cycle", link_cycle, "site/a/up/a/up/a", 1, report(1, [term_violation("page.html")]), b""),
    ("link to itself as the path", link_cycle, "site/a/self", 2, b"", check_failed("HTML path not found")),
]


def special_page_case(runner, name, build, target, status, stdout, stderr):
    def body():
        with Sandbox(runner) as box:
            configure(box)
            build(box)
            result = box.run(["check", target], timeout=20)
            expect_completed(result, status=status, stdout=stdout, stderr=stderr)
    return Case("hostile/special pages/%s" % name, body, skip=NOT_POSIX if runner.windows else None,
                input="check %s; H1 80, paragraph 500, term 'needle' set" % target)


def special_page_tool_case(runner):
    """The server answers a check that meets a FIFO and goes on serving."""
    def body():
        with Sandbox(runner) as box:
            configure(box)
            fifo_page(box)
            lines = [tool_call("1", "check_website_copy", arg({"path": runner.native(box.path("site"))})), PING2]
            result = box.serve(lines, timeout=20)
            expect_completed(result, status=0, stdout=result_line("1", tool_failure("Choose an HTML file or directory"))
                             + PONG2, stderr=b"")
    return Case("hostile/special pages/tool call meeting a FIFO page", body,
                skip=NOT_POSIX if runner.windows else None,
                input="check_website_copy of site holding index.html and the FIFO pipe.html; then ping")


# ---------------------------------------------------------------- very deep trees

def make_deep(folder, levels, name="d"):
    """`levels` nested folders below `folder`, made through folder handles so
    that no long path is given to the system; a page at the bottom."""
    handle = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for _ in range(levels):
            os.mkdir(name, dir_fd=handle)
            child = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=handle)
            os.close(handle)
            handle = child
        descriptor = os.open("page.html", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=handle)
        os.write(descriptor, b"<p>needle</p>")
        os.close(descriptor)
    finally:
        os.close(handle)


def remove_deep(folder, name="d"):
    """Empties what make_deep filled, without recursion (Python's own tree
    walks recurse once per level)."""
    handles = [os.open(folder, os.O_RDONLY | os.O_DIRECTORY)]
    try:
        while name in os.listdir(handles[-1]):
            handles.append(os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=handles[-1]))
        while handles:
            for entry in os.listdir(handles[-1]):
                if entry != name:
                    os.unlink(entry, dir_fd=handles[-1])
            os.close(handles.pop())
            if handles:
                os.rmdir(name, dir_fd=handles[-1])
    finally:
        for handle in handles:
            os.close(handle)


def deep_base():
    """Thousands of folders are made and removed far faster in memory than on
    a disk with a journal: /dev/shm when it can be used, else the sandbox."""
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK | os.X_OK):
        return "/dev/shm"
    return None


def deep_case(runner, levels, status, stdout, stderr, name, skip=None):
    def body():
        with Sandbox(runner) as box:
            configure(box)
            site = tempfile.mkdtemp(prefix="vs-e2e-deep-", dir=deep_base() or box.root)
            try:
                make_deep(site, levels)
                result = box.run(["check", runner.native(site)], timeout=120)
            finally:
                remove_deep(site)
                os.rmdir(site)
            expect_completed(result, status=status, stdout=stdout, stderr=stderr)
    return Case("hostile/deep tree/%s" % name, body, skip=skip,
                input="check <folder> holding %d nested folders 'd' with page.html holding 'needle' at the bottom"
                      % levels)


def deep_cases(runner):
    # 3,000 bytes of "d/" and the folder's own path stay below Linux's
    # PATH_MAX of 4,096. Under Wine every level costs a path lookup through
    # Wine's name mapping (1,500 levels take over a minute): fewer levels.
    within = 500 if runner.windows else 1500
    page_file = (("\\" if runner.windows else "/").join(["d"] * within + ["page.html"]))
    return [
        deep_case(runner, within, 1, report(1, [term_violation(page_file)]), b"",
                  "%s levels: the page at the bottom is checked" % format(within, ",")),
        # Past PATH_MAX the page's path cannot be given to the system: the walk
        # fails with a message instead of crashing.
        deep_case(runner, 3000, 2, b"", check_failed("Choose an HTML file or directory"),
                  "3,000 levels: paths past PATH_MAX fail cleanly",
                  skip="Linux's PATH_MAX is what this case is about" if runner.windows else None),
    ]


# ---------------------------------------------------------------- pages made to slow scanners down

def filled(unit, tail=" needle"):
    """`unit` repeated to a page of exactly 10 MiB that ends in `tail`."""
    size = BUDGET - len(tail)
    return (unit * (size // len(unit) + 1))[:size] + tail.encode()


# name, page bytes (10 MiB each): every pattern has a start at almost every
# position and no end, so a scanner that retries from each start is quadratic.
SLOW_PAGES = [
    ('one unclosed "<p"', lambda: filled(b"<p")),
    ('"<p>" without a closing tag', lambda: filled(b"<p>")),
    ('"<h1 " and words, never closed', lambda: filled(b"<h1 a ")),
    ('unclosed "<script>" tags', lambda: filled(b"<script>")),
    ('unclosed comments', lambda: filled(b"<!--")),
    ('only "<"', lambda: filled(b"<")),
    ('references without ";"', lambda: filled(b"&#x1&amp")),
]


def slow_page_case(runner, name, build):
    timeout = {"native": 60, "asan": 300, "wine": 300}[flavour(runner)]

    def body():
        with Sandbox(runner) as box:
            configure(box)
            box.write("page.html", build())
            started = time.monotonic()
            result = box.run(["check", "page.html"], timeout=timeout)
            elapsed = time.monotonic() - started
            try:
                expect_completed(result, status=1, stdout=report(1, [term_violation("")]), stderr=b"")
            except CaseFailure as failure:
                raise CaseFailure("%s\n    (after %.1fs)" % (failure, elapsed))
    return Case("hostile/slow pages/%s" % name, body,
                input="check page.html: 10 MiB of %s ending in ' needle'; H1 80, paragraph 500, term 'needle' "
                      "(hang limit %ds)" % (name, timeout))


# ---------------------------------------------------------------- JSON made to strain the reader

def nested_arrays(levels):
    return "[" * levels + "]" * levels


def nested_objects(levels):
    return '{"a":' * (levels - 1) + "{}" + "}" * (levels - 1)


def padded_members(count, last):
    """An arguments object of `count` unused members, then `last` (JSON text)."""
    members = ['"m%05d":%d' % (index, index) for index in range(count)]
    return "{" + ",".join(members + [last]) + "}"


def with_project(runner, box):
    """A project folder <box>/site whose stored H1 limit is 7; its native path."""
    box.mkdir("site")
    box.write_settings(compact({"global": {}, "projects": {runner.key(box.path("site")): {"website.maxH1Words": 7}},
                                "version": 1}))
    return runner.native(box.path("site"))


def site_result(box):
    return result_line("1", get_result(box.storage_path, {"website.maxH1Words": 7}, {"website.maxH1Words": 7}))


def get_with_id(id_text):
    return b'{"id":' + id_text.encode() + b',"method":"tools/call","params":{"name":"get_settings"}}'


MANY_MEMBERS = {"k%05d" % index: index for index in range(10000)}
MANY_MEMBERS_REVERSED = "{" + ",".join('"k%05d":%d' % (i, i) for i in reversed(range(10000))) + "}"

# name, make(runner, box) -> (request lines, expected standard output). The
# request object is level 1, params 2, arguments 3; members of arguments that
# a tool does not use are ignored.
JSON_ROWS = [
    ("arrays to 127 levels in get_settings arguments", lambda runner, box: (
        [tool_call("1", "get_settings", '{"x":%s}' % nested_arrays(124))],
        result_line("1", get_result(box.storage_path)))),
    ("arrays to 128 levels in get_settings arguments", lambda runner, box: (
        [tool_call("1", "get_settings", '{"x":%s}' % nested_arrays(125)), PING2], PARSE_ERROR_LINE + PONG2)),
    ("objects to 127 levels in get_settings arguments", lambda runner, box: (
        [tool_call("1", "get_settings", '{"x":%s}' % nested_objects(124))],
        result_line("1", get_result(box.storage_path)))),
    ("objects to 128 levels in get_settings arguments", lambda runner, box: (
        [tool_call("1", "get_settings", '{"x":%s}' % nested_objects(125)), PING2], PARSE_ERROR_LINE + PONG2)),
    ("id nested to 127 levels", lambda runner, box: (
        [get_with_id(nested_arrays(126))], result_line(nested_arrays(126), get_result(box.storage_path)))),
    ("id nested to 128 levels", lambda runner, box: (
        [get_with_id(nested_arrays(127)), PING2], PARSE_ERROR_LINE + PONG2)),
    ("id an object of 10,000 members, written back in key order", lambda runner, box: (
        [get_with_id(MANY_MEMBERS_REVERSED)], result_line(compact(MANY_MEMBERS), get_result(box.storage_path)))),
    ("id a string of 1 MiB", lambda runner, box: (
        [get_with_id(json_text("i" * MIB))], result_line(json_text("i" * MIB), get_result(box.storage_path)))),
    ("10,000 unused arguments before projectPath", lambda runner, box: (
        [tool_call("1", "get_settings",
                   padded_members(10000, '"projectPath":%s' % json_text(with_project(runner, box))))],
        site_result(box))),
    ("projectPath repeated 5,000 times, the last wins", lambda runner, box: (
        [tool_call("1", "get_settings", "{" + ",".join(['"projectPath":"missing"'] * 4999
                                                      + ['"projectPath":%s' % json_text(with_project(runner, box))])
                   + "}")],
        site_result(box))),
    ("set_setting among 10,000 unused arguments", lambda runner, box: (
        [tool_call("1", "set_setting", padded_members(10000, '"key":"writing.guidance","scope":"global","value":"g"'))],
        result_line("1", tool_success('{"key":"writing.guidance","localOnly":true,"saved":true,"scope":"global",'
                                      '"value":"g"}')))),
    ("100,000 blocked terms", lambda runner, box: (
        [tool_call("1", "set_setting", arg({"key": "writing.blockedTerms", "scope": "global",
                                            "value": ["t%d" % i for i in range(100000)]}))],
        result_line("1", tool_failure("At most 100 blocked terms")))),
    ("10 MiB of guidance", lambda runner, box: (
        [tool_call("1", "set_setting", arg({"key": "writing.guidance", "scope": "global", "value": "g" * BUDGET}))],
        result_line("1", tool_failure("Guidance must be 1\u20131000 characters")))),
] + [
    ("id of type %s in a tools/call" % type_name,
     lambda runner, box, id_text=id_text: ([get_with_id(id_text)], result_line(id_text, get_result(box.storage_path))))
    for type_name, id_text in (("integer", "7"), ("negative integer", "-7"), ("fraction", "0.5"),
                               ("string", '"seven"'), ("true", "true"), ("false", "false"), ("null", "null"),
                               ("array", '[7,"7",null]'), ("object", '{"n":7}'))
]


def json_case(runner, name, make):
    def body():
        with Sandbox(runner) as box:
            lines, expected = make(runner, box)
            result = box.serve(lines, timeout=120)
            if result != (0, expected, b""):
                raise CaseFailure("sent %s\n    got status %r, stdout %s, stderr %s\n    expected stdout %s"
                                  % (" / ".join(show(line, 200) for line in lines), result.status,
                                     show(result.stdout), show(result.stderr), show(expected)))
    return Case("hostile/json/%s" % name, body, input=name + " (lines built when run; shown on failure)")


def cases(runner):
    out = [endless_line_case(runner)]
    for name, make in SPECIAL_SETTINGS:
        out.append(special_settings_case(runner, name, make, []))
    out.append(special_settings_case(runner, "FIFO", make_fifo, ["check", "site"]))
    out.extend(special_page_case(runner, *row) for row in SPECIAL_PAGES)
    out.append(special_page_tool_case(runner))
    out.extend(deep_cases(runner))
    out.extend(slow_page_case(runner, *row) for row in SLOW_PAGES)
    out.extend(json_case(runner, *row) for row in JSON_ROWS)
    return out
