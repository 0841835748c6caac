#!/usr/bin/env bash
# Installs the Debian packages Tramil needs, then configures and builds it in $TRAMIL_BUILD_DIR
# (default: build/ in the project).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMIL_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"
