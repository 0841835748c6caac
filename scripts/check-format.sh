#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted with the project's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/need.sh
need clang-format clang-format
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror
