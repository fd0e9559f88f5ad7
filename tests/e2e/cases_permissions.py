"""Every file the program replaces keeps the replaced file's permission bits,
and, when the program runs as root (a setup script working in another
user's home), its owner and group: the settings file, AGENTS.md and a
companion, a baseline and a host file."""

import os

from cases_gate import make_site
from cases_install import Home
from cases_sync import S, SETTINGS, project
from harness import Case, Sandbox, expect_equal, expect_true

# An owner that is neither root nor the user the suite runs as.
OTHER_UID = 12345
OTHER_GID = 23456


def settings_file(box):
    path = box.write_settings(SETTINGS)
    return path, lambda: box.run(["set", "website.maxH1Words", "9"])


def agents_file(box):
    folder = project(box, {"AGENTS.md": b"# Notes\n"})
    return os.path.join(folder, "AGENTS.md"), lambda: box.run(["sync", "--apply", folder])


def companion_file(box):
    folder = project(box, {"AGENTS.md": S.encode() + b"\n", "GEMINI.md": b"# Gemini\n"})
    return os.path.join(folder, "GEMINI.md"), lambda: box.run(["sync", "--apply", folder])


def baseline_file(box):
    make_site(box)
    path = box.write("base.json", "old content")
    return path, lambda: box.run(["check", "site", "--write-baseline", "base.json"])


def host_file(box):
    home = Home(box)
    home.write("cursor", b'{"mcpServers": {}}\n')
    return home.file("cursor"), lambda: home.run(["install", "--host", "cursor"])


FILES = [("settings file", settings_file, 0), ("AGENTS.md", agents_file, 0), ("GEMINI.md", companion_file, 0),
         ("baseline", baseline_file, 0), ("host file", host_file, 0)]


def attributes(path):
    st = os.stat(path)
    return st.st_mode & 0o7777, st.st_uid, st.st_gid


def cases(runner):
    skip = "Linux permission bits and owners do not bind Wine" if runner.windows else None
    as_root = os.geteuid() == 0
    out = []
    for name, make, status in FILES:
        for mode in (0o600, 0o640):
            def body(make=make, status=status, mode=mode):
                with Sandbox(runner) as box:
                    path, run = make(box)
                    with open(path, "rb") as handle:
                        before = handle.read()
                    os.chmod(path, mode)
                    if as_root:
                        os.chown(path, OTHER_UID, OTHER_GID)
                    expect_equal("status", run().status, status)
                    with open(path, "rb") as handle:
                        expect_true("file rewritten", handle.read() != before)
                    owner = (OTHER_UID, OTHER_GID) if as_root else (os.geteuid(), os.getegid())
                    expect_equal("mode and owner", attributes(path), (mode,) + owner)
            out.append(Case("permissions/%s/%o kept" % (name, mode), body,
                            input="%s with mode %o%s" % (name, mode, ", owned by another user" if as_root else ""),
                            skip=skip))
    return out
