#!/usr/bin/env bash
# Sets up this machine, builds Tramil and runs every test: the unit tests, the boot page's script
# tests and the end-to-end tests of the real application under a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMIL_BUILD_DIR:-$root/build}

TRAMIL_BUILD_DIR=$build bash "$root/scripts/build.sh"

status=0
# Unit tests (and the end-to-end tests registered with ctest).
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=1
# The boot page's scripts.
if [ -d "$root/tests/ui" ]; then
  node --test "$root"/tests/ui/ || status=1
fi
exit $status
