#!/usr/bin/env bash
# Runs every end-to-end test against an existing build: tests/e2e/run.sh BUILD-DIR
# (further words keep only the tests whose name contains one of them). Builds nothing.
# Needs python3 and the programs of needed_tools.py (run.py names the packages of those missing).
set -euo pipefail
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/lib/need.sh"
need python3 python3
if [ $# -lt 1 ]; then
  echo "uso: $0 CARPETA-DE-COMPILACIÓN [PARTE-DEL-NOMBRE…]" >&2
  exit 2
fi
exec python3 "$(cd "$(dirname "$0")" && pwd)/run.py" "$@"
