#!/bin/sh
# Runs a Windows program of a build tree under Wine:
#   wine-run.sh <program.exe> [arguments...]
# The build tree is the nearest folder above the program that holds
# CMakeCache.txt; its prefix and persistent server are used (see
# wine-env.sh), and the server is started and warmed up first if it is not
# running. ctest uses this as the emulator of the cross build.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 <program.exe> [arguments...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$(dirname "$1")" && pwd)
while [ ! -f "$build/CMakeCache.txt" ]; do
  if [ "$build" = / ]; then
    echo "wine-run.sh: $1 is not inside a build tree" >&2
    exit 125
  fi
  build=$(dirname "$build")
done

if ! "$here/wine-env.sh" ensure "$build" </dev/null >/dev/null 2>&1; then
  echo "wine-run.sh: could not start Wine (see $build/wine-env.log)" >&2
  exit 125
fi
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all LANG=C.UTF-8
exec wine "$@"
