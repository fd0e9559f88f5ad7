#!/usr/bin/env bash
# Builds the native, sanitizer and Windows builds and runs every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-2}"

if [ -f tests/interop/package-lock.json ]; then
  (cd tests/interop && npm ci --no-audit --no-fund)
fi
# The SARIF Multitool that the end-to-end suite validates `check --format sarif` logs with.
if [ -f tests/sarif/package-lock.json ]; then
  (cd tests/sarif && npm ci --no-audit --no-fund)
fi
# The agent hosts that the install command is checked against.
if [ -f tests/hosts/package-lock.json ]; then
  (cd tests/hosts && npm ci --no-audit --no-fund)
fi

# The second Markdown renderer that the differential test reports against.
if [ -f tests/markdown/package-lock.json ]; then
  (cd tests/markdown && npm ci --no-audit --no-fund)
fi

status=0
for preset in ${PRESETS:-posix posix-asan windows fuzz}; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j 1 || status=1
  # Each test executable and the end-to-end runner list what they skipped.
  grep -h "^SKIP " "build/$preset/Testing/Temporary/LastTest.log" 2>/dev/null || true
done
exit $status
