#!/usr/bin/env bash
# Runs every end-to-end test against an existing build: tests/e2e/run.sh BUILD-DIR
# (further words keep only the tests whose name contains one of them). Builds nothing.
# Needs Xvfb, dbus-run-session, xdotool, imagemagick and python3.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "uso: $0 CARPETA-DE-COMPILACIÓN [PARTE-DEL-NOMBRE…]" >&2
  exit 2
fi
exec python3 "$(cd "$(dirname "$0")" && pwd)/run.py" "$@"
