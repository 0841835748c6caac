#!/usr/bin/env bash
# Builds the Debian package and checks what people install: the desktop entry
# (desktop-file-validate), the AppStream metainfo (appstreamcli validate --no-net) and the package
# (lintian: any error or hardening tag fails; its warnings are shown). Then builds the package a
# second time, in a folder of its own and as a packager would (without the tests), and checks that
# both packages are the same bytes. TRAMIL_WERROR=ON makes the second build's warnings errors too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMIL_BUILD_DIR:-$root/build}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package=tramil_${version}_amd64.deb
cmake --build "$build" --target package >/dev/null
stage=$(mktemp -d)
second=$(mktemp -d)
trap 'rm -rf "$stage" "$second"' EXIT
cmake --install "$build" --prefix "$stage" >/dev/null

desktop-file-validate "$stage/share/applications/es.tramil.tramil.desktop"
appstreamcli validate --no-net "$stage/share/metainfo/es.tramil.tramil.metainfo.xml"

lintian --fail-on error --display-level '>=info' "$build/$package" >"$stage/lintian.txt" 2>&1 || {
  cat "$stage/lintian.txt" >&2
  exit 1
}
grep -E '^(E|W):' "$stage/lintian.txt" || true
if grep -E ' hardening-' "$stage/lintian.txt" >&2; then
  echo "check-package: the binaries lack hardening (above)" >&2
  exit 1
fi

cmake -S "$root" -B "$second/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRAMIL_BUILD_TESTS=OFF ${TRAMIL_WERROR:+"-DTRAMIL_WERROR=$TRAMIL_WERROR"} >"$second/configure.log" 2>&1 || {
  cat "$second/configure.log" >&2
  exit 1
}
cmake --build "$second/build" --target package >"$second/build.log" 2>&1 || {
  tail -n 60 "$second/build.log" >&2
  exit 1
}
if ! cmp -s "$build/$package" "$second/build/$package"; then
  echo "check-package: two builds of this tree give different packages; the files that differ:" >&2
  dpkg-deb -R "$build/$package" "$second/first"
  dpkg-deb -R "$second/build/$package" "$second/again"
  diff -rq "$second/first" "$second/again" >&2 || true
  exit 1
fi
echo "check-package: $build/$package (built twice, the same bytes)"
