# Sourced by the scripts: `need PROGRAM PACKAGE [SET]` stops the script (status 2) when PROGRAM is
# not on PATH, naming the Debian package that holds it and the install-deps.sh set that brings it.
need() {
  if ! command -v "$1" >/dev/null; then
    echo "$(basename "$0" .sh): $1 is missing: install the Debian package $2" \
      "(sudo apt-get install $2, or bash scripts/install-deps.sh${3:+ $3})" >&2
    exit 2
  fi
}
