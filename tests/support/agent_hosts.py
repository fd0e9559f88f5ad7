"""What the runners of real agent hosts share: the hosts' folder (the npm
project in tests/hosts), the environment that keeps them offline, and the
environment of one scratch home."""

import os
import re

SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir))
HOSTS_DIR = os.path.join(SOURCE_DIR, "tests", "hosts")
HOSTS_BIN = os.path.join(HOSTS_DIR, "node_modules", ".bin")
ANSI_ESCAPE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")

# Keeps the hosts from calling home: no update checks, no telemetry, no
# error reports, and Gemini CLI runs in one process instead of starting a
# second one with a larger heap.
OFFLINE_ENV = {
    "DISABLE_AUTOUPDATER": "1",
    "DISABLE_TELEMETRY": "1",
    "DISABLE_ERROR_REPORTING": "1",
    "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1",
    "GEMINI_CLI_NO_RELAUNCH": "true",
    "NO_COLOR": "1",
}


def host_env(home, **more):
    """An environment built from nothing for hosts run in `home`: PATH finds
    the hosts first, their config folders lie in the home, and a sanitizer
    build's options reach the programs the hosts start."""
    env = dict(OFFLINE_ENV,
               PATH=HOSTS_BIN + os.pathsep + os.environ.get("PATH", ""),
               LANG="C.UTF-8", TERM="dumb", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               CODEX_HOME=os.path.join(home, ".codex"),
               COPILOT_HOME=os.path.join(home, ".copilot"))
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    env.update(more)
    return env


def hosts_missing(tools):
    """The host commands of `tools` that `npm ci` in tests/hosts has not installed."""
    return [tool for tool in tools if not os.path.exists(os.path.join(HOSTS_BIN, tool))]
