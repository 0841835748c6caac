#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang 16 (in build-fuzz/, or
# TRAMIL_FUZZ_BUILD_DIR) and runs each for a bounded time from its seed corpus in
# tests/fuzz/corpus/<target>. Inputs found along the way go to a scratch folder, never into
# the tree; a crash or a broken property is kept in <build>/artifacts/ and fails the run.
#
# Usage: bash scripts/fuzz.sh [seconds per target, default 20] [target…]
# CI runs it with the default; for a longer search: bash scripts/fuzz.sh 600
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift $(($# > 0 ? 1 : 0))
build=${TRAMIL_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=$(nproc)
jobs=$((jobs > 8 ? 8 : jobs))

bash "$root/scripts/install-deps.sh" fuzz
CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRAMIL_BUILD_FUZZ=ON -DTRAMIL_BUILD_DESKTOP=OFF -DTRAMIL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for corpus in "$root"/tests/fuzz/corpus/*/; do
    targets+=("$(basename "$corpus")")
  done
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"

# One target's search, its status in $scratch/<target>.status.
fuzz_one() {
  local target=$1 log="$build/artifacts/$1.log" status=0
  mkdir -p "$scratch/$target"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$scratch/$target" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  echo "$status" >"$scratch/$target.status"
}

# Each target searches on a core of its own, as many at once as there are jobs; every target
# still gets its whole time. The results are told in the targets' order.
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

passed=0
failed=0
for target in "${targets[@]}"; do
  log="$build/artifacts/$target.log"
  if [ "$(cat "$scratch/$target.status" 2>/dev/null)" = 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "ok   $target: ${runs:-?} inputs in ${seconds} s"
    passed=$((passed + 1))
  else
    echo "FAIL $target (log: $log)"
    grep -E 'ERROR|runtime error|property broken|SUMMARY|Test unit written' "$log" | head -8 | sed 's/^/     /' || true
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
