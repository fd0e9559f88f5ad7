#!/usr/bin/env python3
"""Runs the repository's commit hook the way a project that adopts it does.

    run_commit_hook.py --exe <path> --kind posix|windows --source <repository root>

`pre-commit try-repo` runs the hook `velmora-settings-sync` of
.pre-commit-hooks.yaml in a scratch git repository whose AGENTS.md and
CLAUDE.md are out of step with the settings: the hook must fail, showing
the out-of-date report; after `velmora-settings sync . --apply` it must
pass. The built executable is reached through PATH as `velmora-settings`
(the Windows build through a small script that starts it under Wine).
Everything pre-commit and git keep (HOME, PRE_COMMIT_HOME) lives in the
scratch folder. Exits 0 when both runs behave, 1 otherwise.
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile

HOOK = "velmora-settings-sync"
SETTINGS = '{"version":1,"global":{"website.maxH1Words":8},"projects":{}}'
STALE_AGENTS = ("# Project\n\n<!-- Velmora Settings: start -->\n## Working preferences\n\n"
                "- In static website HTML, keep each H1 at or below 12 words.\n"
                "<!-- Velmora Settings: end -->\n")


class Failed(Exception):
    pass


def run(command, cwd, env, timeout=300):
    completed = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    return completed.returncode, completed.stdout.decode("utf-8", "replace")


def checked(command, cwd, env):
    status, output = run(command, cwd, env)
    if status != 0:
        raise Failed("%s exited with %d:\n%s" % (" ".join(command), status, output))
    return output


def git_repository(folder, files, env):
    os.makedirs(folder)
    for name, text in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="") as handle:
            handle.write(text)
    checked(["git", "init", "-q", "."], folder, env)
    checked(["git", "add", "."], folder, env)
    checked(["git", "commit", "-q", "-m", "start"], folder, env)


def command_on_path(bin_folder, options, env):
    """`velmora-settings` in `bin_folder`: the executable itself, or for the
    Windows build a script that runs it under Wine with the caller's HOME."""
    target = os.path.join(bin_folder, "velmora-settings")
    os.makedirs(bin_folder)
    if options.kind == "posix":
        os.symlink(os.path.abspath(options.exe), target)
        return
    wine_run = os.path.join(os.path.abspath(options.source), "cmake", "wine-run.sh")
    with open(target, "w") as handle:
        handle.write('#!/bin/sh\nHOME=%s exec %s %s "$@"\n'
                     % (sh_quote(os.environ.get("HOME", "/root")), sh_quote(wine_run),
                        sh_quote(os.path.abspath(options.exe))))
    os.chmod(target, os.stat(target).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    env["WINEDEBUG"] = "-all"


def sh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def native(kind, path):
    return "Z:" + path.replace("/", "\\") if kind == "windows" else path


def expect(label, condition, output):
    if not condition:
        raise Failed("%s; pre-commit said:\n%s" % (label, output))


def scenario(options, scratch):
    data = os.path.join(scratch, "data")
    os.makedirs(data)
    with open(os.path.join(data, "settings.json"), "w") as handle:
        handle.write(SETTINGS)
    env = {
        "PATH": os.path.join(scratch, "bin") + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.path.join(scratch, "home"),
        "PRE_COMMIT_HOME": os.path.join(scratch, "pre-commit-cache"),
        "SETTINGS_DATA_HOME": native(options.kind, data),
        "LANG": "C.UTF-8",
        "GIT_AUTHOR_NAME": "Hook Test", "GIT_AUTHOR_EMAIL": "hook@example.invalid",
        "GIT_COMMITTER_NAME": "Hook Test", "GIT_COMMITTER_EMAIL": "hook@example.invalid",
        "GIT_CONFIG_NOSYSTEM": "1",
    }
    if options.kind == "windows":
        env["WINEPREFIX"] = os.path.join(os.path.abspath(options.build_dir), "wineprefix")
    os.makedirs(env["HOME"])
    command_on_path(os.path.join(scratch, "bin"), options, env)

    with open(os.path.join(options.source, ".pre-commit-hooks.yaml")) as handle:
        hooks_text = handle.read()
    hooks = os.path.join(scratch, "hooks")
    git_repository(hooks, {".pre-commit-hooks.yaml": hooks_text}, env)
    project = os.path.join(scratch, "project")
    git_repository(project, {"AGENTS.md": STALE_AGENTS, "CLAUDE.md": "# Claude\n"}, env)

    try_repo = ["pre-commit", "try-repo", hooks, HOOK, "--all-files"]
    status, output = run(try_repo, project, env)
    expect("the hook passed while AGENTS.md and CLAUDE.md are stale (status %d)" % status,
           status == 1, output)
    expect("the hook did not fail with status 1 of the check", "- exit code: 1" in output, output)
    expect("the hook's report does not show AGENTS.md out of date",
           '"wouldChange": true' in output and '"file": "CLAUDE.md"' in output, output)

    checked(["velmora-settings", "sync", ".", "--apply"], project, env)
    status, output = run(try_repo, project, env)
    expect("the hook failed after sync --apply (status %d)" % status, status == 0, output)
    expect("the hook did not run", HOOK in output or "Passed" in output, output)
    with open(os.path.join(project, "CLAUDE.md")) as handle:
        claude = handle.read()
    expect("CLAUDE.md does not import AGENTS.md after the apply",
           claude == "# Claude\n\n<!-- Velmora Settings: start -->\n@AGENTS.md\n"
                     "<!-- Velmora Settings: end -->\n", claude)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--kind", required=True, choices=("posix", "windows"))
    parser.add_argument("--source", required=True, help="the repository root")
    parser.add_argument("--build-dir", required=True)
    options = parser.parse_args(argv)
    for tool in ("pre-commit", "git"):
        if shutil.which(tool) is None:
            print("commit hook: %s is not installed (tools/install-deps.sh installs it)" % tool)
            return 1
    scratch = tempfile.mkdtemp(prefix="vs-hook-")
    try:
        scenario(options, scratch)
    except (Failed, subprocess.TimeoutExpired) as failure:
        print("FAIL commit hook: %s" % failure)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("commit hook: fails while stale, passes after sync --apply")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
