#!/usr/bin/env bash
# Fails when the project's Python (the tests, the benchmarks and the Linux launchctl helper) does
# not pass flake8 with the settings of .flake8 (pyflakes' errors and pycodestyle's layout).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/need.sh
need flake8 flake8 lint
{ git ls-files -z '*.py'; printf '%s\0' tools/linux/launchctl; } | xargs -0 flake8
