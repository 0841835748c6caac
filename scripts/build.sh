#!/usr/bin/env bash
# Installs the Debian packages Tramil needs, then configures and builds it in $TRAMIL_BUILD_DIR
# (default: build/ in the project). With --quiet the output goes to build.log in that folder and
# only a progress line shows, with the end of the log when something fails.
# TRAMIL_WERROR=ON makes compiler warnings errors (CI sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMIL_BUILD_DIR:-$root/build}
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TRAMIL_WERROR:+"-DTRAMIL_WERROR=$TRAMIL_WERROR"})

# One build of a folder at a time: a second (two start commands, two end-to-end runs of the same
# build) waits for the first, then finds it up to date.
mkdir -p "$build"
exec {lock}>"$build/.build.lock"
flock "$lock"

if [ "${1:-}" != --quiet ]; then
  bash "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" "${options[@]}"
  cmake --build "$build"
  exit 0
fi

log=$build/build.log
: >"$log"
failed() {
  [ -t 2 ] && printf '\n' >&2
  echo "$1 (registro completo: $log); lo último:" >&2
  tail -n 40 "$log" >&2
  exit 1
}
# The packages that are missing are named; apt-get's own output goes to the log.
bash "$root/scripts/install-deps.sh" >>"$log" 2> >(tee -a "$log" | grep --line-buffered '^instalando:' >&2) ||
  failed "No se pudieron instalar los paquetes de Debian que hacen falta"
cmake -S "$root" -B "$build" "${options[@]}" >>"$log" 2>&1 ||
  failed "No se pudo configurar la compilación"
# Ninja's "[done/total]" prefix becomes one line rewritten in place on a terminal.
set +e
cmake --build "$build" 2>&1 | {
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [ -t 2 ] && [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      printf '\rCompilando Tramil: %s de %s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >&2
    fi
  done
}
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || failed "La compilación falló"
if [ -t 2 ]; then
  printf '\rCompilado (registro: %s)\033[K\n' "$log" >&2
fi
