#!/usr/bin/env bash
# Builds the Debian package and checks what people install: the desktop entry
# (desktop-file-validate), the AppStream metainfo (appstreamcli validate --no-net), the modes of
# the package's entries and of a source install (folders and programs 0755, everything else 0644,
# whatever the umask of the build) and the package (lintian: any error, warning or hardening tag
# fails). The first build is made under umask 0022; then the package is built a second time, in a
# folder of its own, as a packager would (without the tests) and under umask 0002, checked the
# same way, and both packages must be the same bytes. TRAMIL_WERROR=ON makes the second build's
# warnings errors too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMIL_BUILD_DIR:-$root/build}
source "$root/scripts/lib/need.sh"
need lintian lintian
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need dpkg-deb dpkg
need ar binutils

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package=tramil_${version}_amd64.deb
(umask 0022 && cmake --build "$build" --target package >/dev/null)
stage=$(mktemp -d)
second=$(mktemp -d)
trap 'rm -rf "$stage" "$second"' EXIT

# The programs: the executable and the helpers. Everything else is data, or a module opened with
# dlopen (lib/tramil/web-extensions/), and is not executable.
programs='^(bin|libexec/tramil)/[^/]+$'

# Prints the members of package $1 (debian-binary and the two tar archives) and the entries of its
# files whose mode or owner is not the one they must have.
wrong_package_modes() {
  ar tv "$1" | awk '$1 != "rw-r--r--" || $2 != "0/0" { print "  " $0 "    (want rw-r--r-- 0/0)" }'
  dpkg-deb -c "$1" | awk -v programs="$programs" '
    {
      path = $6
      sub(/^\.\//, "", path)
      want = "-rw-r--r--"
      if ($1 ~ /^d/) want = "drwxr-xr-x"
      else if ($1 ~ /^l/) want = "lrwxrwxrwx"
      else { p = path; sub(/^usr\//, "", p); if (p ~ programs) want = "-rwxr-xr-x" }
      if ($1 != want || $2 != "root/root") print "  " $0 "    (want " want " root/root)"
    }'
}

# Prints the files and folders of install tree $1 whose mode is not the one they must have.
wrong_tree_modes() {
  (cd "$1" && find . -mindepth 1 -printf '%m %y %P\n') | LC_ALL=C sort -k 3 |
    awk -v programs="$programs" '
      {
        want = "644"
        if ($2 == "d" || $3 ~ programs) want = "755"
        if ($2 == "l") next
        if ($1 != want) print "  " $1 " " $3 "    (want " want ")"
      }'
}

# Fails unless package $1, built under umask $2, has the right modes and no lintian error or
# warning.
check_package() {
  local deb=$1 mask=$2 wrong report=$stage/lintian-$2.txt status=0 failed=0
  wrong=$(wrong_package_modes "$deb")
  if [ -n "$wrong" ]; then
    echo "check-package: $deb (built under umask $mask) has entries with the wrong mode:" >&2
    printf '%s\n' "$wrong" >&2
    failed=1
  fi
  lintian --fail-on error,warning --display-level '>=info' "$deb" >"$report" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || grep -qE '^(E|W):' "$report"; then
    cat "$report" >&2
    echo "check-package: lintian finds errors or warnings in $deb" \
      "(built under umask $mask; above)" >&2
    failed=1
  elif grep -E ' hardening-' "$report" >&2; then
    echo "check-package: the binaries lack hardening (above)" >&2
    failed=1
  fi
  [ "$failed" -eq 0 ] || exit 1
}

check_package "$build/$package" 0022

# The source install, as README gives it, under a umask that lets the group write.
(umask 0002 && cmake --install "$build" --prefix "$stage/prefix" >/dev/null)
wrong=$(wrong_tree_modes "$stage/prefix")
if [ -n "$wrong" ]; then
  echo "check-package: cmake --install under umask 0002 gives the wrong modes:" >&2
  printf '%s\n' "$wrong" >&2
  exit 1
fi
desktop-file-validate "$stage/prefix/share/applications/es.tramil.tramil.desktop"
appstreamcli validate --no-net "$stage/prefix/share/metainfo/es.tramil.tramil.metainfo.xml"

(
  umask 0002
  cmake -S "$root" -B "$second/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTRAMIL_BUILD_TESTS=OFF ${TRAMIL_WERROR:+"-DTRAMIL_WERROR=$TRAMIL_WERROR"} >"$second/configure.log" 2>&1 || {
    cat "$second/configure.log" >&2
    exit 1
  }
  cmake --build "$second/build" --target package >"$second/build.log" 2>&1 || {
    tail -n 60 "$second/build.log" >&2
    exit 1
  }
)
check_package "$second/build/$package" 0002
if ! cmp -s "$build/$package" "$second/build/$package"; then
  echo "check-package: two builds of this tree give different packages; the files that differ:" >&2
  dpkg-deb -R "$build/$package" "$second/first"
  dpkg-deb -R "$second/build/$package" "$second/again"
  diff -rq "$second/first" "$second/again" >&2 || true
  echo "check-package: and the members and entries whose modes, owners or sizes differ:" >&2
  diff <(ar tv "$build/$package"; dpkg-deb -c "$build/$package") \
    <(ar tv "$second/build/$package"; dpkg-deb -c "$second/build/$package") >&2 || true
  exit 1
fi
echo "check-package: $build/$package (built twice, under umask 0022 and 0002: the same bytes," \
  "lintian-clean)"
