#!/bin/sh
# The Wine environment of one build tree: a prefix inside the tree and one
# persistent Wine server for a test run.
#
#   wine-env.sh setup <build-dir>    create the prefix once, then start a fresh
#                                    server and warm it up (ctest fixture)
#   wine-env.sh ensure <build-dir>   start and warm up the server unless it is
#                                    running (called by wine-run.sh)
#   wine-env.sh cleanup <build-dir>  stop the server (ctest fixture)
#
# Warm-up: the first Wine program of a new server starts Wine's background
# processes, which keep whatever standard streams that program had. Run with
# pipes attached, a test would then wait for the end of its output until the
# server exits; so the first program runs with no pipes at all.
set -eu

case "${1-}" in
  setup | ensure | cleanup) [ $# -eq 2 ] ;;
  *) false ;;
esac || {
  echo "usage: $0 setup|ensure|cleanup <build-dir>" >&2
  exit 2
}
action=$1
build=$(cd "$2" && pwd)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all LANG=C.UTF-8

# Creating a prefix takes about 10 s and 700 MB; it is kept between runs. The
# stamp is written last, so a creation that was cut short starts again.
create_prefix() {
  [ -f "$WINEPREFIX/.velmora-ready" ] && return 0
  unlocked wineboot --init
  unlocked wineserver -w
  touch "$WINEPREFIX/.velmora-ready"
}

warm_up() {
  unlocked wine cmd /c exit
  # Wine sets LOCALAPPDATA for every program from this volatile key; without
  # it, tests can set, empty and unset the variable. The deletion lasts as
  # long as this server.
  unlocked wine reg delete 'HKCU\Volatile Environment' /v LOCALAPPDATA /f || true
}

# Starts a persistent server and warms it up; nothing when one is running
# (wineserver -p then exits with a non-zero status and changes nothing).
ensure_server() {
  if unlocked wineserver -p; then
    warm_up
  fi
}

# One runner at a time starts or stops the server, so no test runs against a
# server that is still warming up. The lock is held on descriptor 9, which
# no Wine process may inherit: the server and its background processes live
# on and would hold the lock for good.
unlocked() { "$@" 9>&-; }
exec 9>"$build/wine.lock"
flock 9
exec </dev/null >/dev/null 2>"$build/wine-env.log"

case "$action" in
  setup)
    create_prefix
    unlocked wineserver -k || true
    unlocked wineserver -w || true
    ensure_server
    ;;
  ensure)
    create_prefix
    ensure_server
    ;;
  cleanup)
    unlocked wineserver -k || true
    ;;
esac
