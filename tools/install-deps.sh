#!/usr/bin/env bash
# Installs everything the builds and tests need on a Debian machine.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  build-essential cmake ninja-build time g++ clang libclang-rt-14-dev python3
  nlohmann-json3-dev googletest libgtest-dev libbenchmark-dev
  libicu-dev unicode-data strace
  g++-mingw-w64-x86-64-posix wine wine64
  git pre-commit
  dpkg-dev file lintian patch
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"

# The CommonMark parser the Markdown reading is built on: its pinned source,
# from the Debian archive, into a cache outside the tree (both builds use it).
bash "$(dirname "$0")/fetch-md4c.sh" >/dev/null
