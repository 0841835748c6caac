#!/usr/bin/env bash
# Builds the Debian package and checks what people install: the desktop entry
# (desktop-file-validate), the AppStream metainfo (appstreamcli validate --no-net) and the package
# (lintian: any error fails; its warnings are shown).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRAMIL_BUILD_DIR:-$root/build}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
cmake --build "$build" --target package
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" >/dev/null

desktop-file-validate "$stage/share/applications/es.tramil.tramil.desktop"
appstreamcli validate --no-net "$stage/share/metainfo/es.tramil.tramil.metainfo.xml"
lintian --fail-on error --display-level '>=warning' "$build/tramil_${version}_amd64.deb"
echo "check-package: $build/tramil_${version}_amd64.deb"
