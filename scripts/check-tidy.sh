#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every file of src/ that the build compiles,
# several at a time, with the build's compile_commands.json: in $TRAMIL_BUILD_DIR (default build/),
# which must be configured with the desktop layer. Prints the diagnostics and fails when there is
# any; prints one line when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMIL_BUILD_DIR:-$root/build}

source "$root/scripts/lib/need.sh"
# clang 16 parses libstdc++ 12's C++20 headers (<source_location>), as the fuzz build needs too.
need run-clang-tidy-16 clang-tidy-16 lint
need clang-tidy-16 clang-tidy-16 lint
run_tidy=$(command -v run-clang-tidy-16)
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-tidy: no $build/compile_commands.json; configure the build first (scripts/build.sh)" >&2
  exit 2
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
"$run_tidy" -p "$build" -clang-tidy-binary "$(command -v clang-tidy-16)" -j "$(nproc)" -quiet \
  "^$root/src/" >"$out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^[^ ]*clang-tidy-16 -p=' "$out" >&2 || true
  echo "check-tidy: clang-tidy found problems (above)" >&2
  exit 1
fi
files=$(grep -c "\"file\": \"$root/src/" "$build/compile_commands.json" || true)
echo "check-tidy: $files files of src/ clean"
