#!/usr/bin/env bash
# Installs the Debian packages Tramil needs to build, run and test.
# Idempotent: packages already present are skipped, and apt-get update runs
# at most once per call. Works as root; otherwise uses sudo.
# `install-deps.sh fuzz` installs what the fuzz build needs instead (scripts/fuzz.sh),
# `install-deps.sh lint` the linters (scripts/check-tidy.sh, scripts/check-python.sh), and
# `install-deps.sh bare` what the check of the package in a minimal root needs
# (scripts/check-bare-install.sh), and `install-deps.sh all` every set in one go (CI).
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  # libraries
  libwebkit2gtk-4.1-dev libgtk-3-dev libayatana-appindicator3-dev
  libsoup-3.0-dev libsimdjson-dev nlohmann-json3-dev libbrotli-dev brotli
  libidn2-dev libunistring-dev libcpp-httplib-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  # runtime tools
  zsh xdg-utils curl
  # test tools
  xvfb xauth dbus dbus-x11 dunst xdotool imagemagick x11-utils nodejs procps psmisc python3 weston
  python3-gi gir1.2-gtk-3.0 openbox at-spi2-core python3-pyatspi trayer sway
  # packaging and its checks
  dpkg-dev file lintian desktop-file-utils appstream
)

# clang 15 or later compiles libstdc++'s <source_location>; the runtimes hold libFuzzer.
fuzz_packages=(clang-16 libclang-rt-16-dev cmake ninja-build pkg-config
               libsoup-3.0-dev libsimdjson-dev nlohmann-json3-dev libidn2-dev libunistring-dev)
lint_packages=(clang-tidy-16 flake8)
bare_packages=(debootstrap iproute2 curl xvfb)
case "${1:-}" in
  fuzz) packages=("${fuzz_packages[@]}") ;;
  lint) packages=("${lint_packages[@]}") ;;
  bare) packages=("${bare_packages[@]}") ;;
  all) packages+=("${fuzz_packages[@]}" "${lint_packages[@]}" "${bare_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi

echo "instalando: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
