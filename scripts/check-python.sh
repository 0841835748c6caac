#!/usr/bin/env bash
# Fails when the project's Python (the tests, the benchmarks and the Linux launchctl helper) does
# not pass flake8 with the settings of .flake8 (pyflakes' errors and pycodestyle's layout).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v flake8 >/dev/null; then
  echo "check-python: flake8 is not installed (bash scripts/install-deps.sh lint)" >&2
  exit 1
fi
{ git ls-files -z '*.py'; printf '%s\0' tools/linux/launchctl; } | xargs -0 flake8
