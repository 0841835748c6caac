#!/usr/bin/env bash
# Sets up this machine, builds Tramil and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMIL_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"

if [ ! -x "$build/tramil" ]; then
  echo "Tramil se ha compilado en parte: falta la capa de escritorio (la ventana), así que aún no hay ejecutable $build/tramil." >&2
  exit 1
fi
exec "$build/tramil"
