#!/usr/bin/env bash
# usage: scripts/setup.sh
#        scripts/setup.sh --help
#
# Installs every Debian package the build, the tests and the demo need (as
# root, or through sudo). Safe to run again: packages already present are
# skipped, and nothing is installed when all of them are there. The other
# scripts run it first.
set -euo pipefail
source "$(dirname "$0")/lib/usage.sh"
answer_help "$0" "$@"

native_packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev lld llvm
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl-dev libgl1-mesa-dri libx11-dev libxtst-dev mesa-utils mesa-vulkan-drivers
  libstb-dev libsoil-dev libsquish-dev imagemagick
  xvfb xauth x11-utils
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  file python3
  valgrind
  faketime
)
wine_packages=(
  wine wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
)

missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' \
      || printf '%s\n' "$pkg"
  done
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  need_update=1
fi

mapfile -t missing < <(missing_packages "${native_packages[@]}" "${wine_packages[@]}")
if [ "${#missing[@]}" -gt 0 ] || [ -n "${need_update:-}" ]; then
  echo "setup: installing ${missing[*]:-nothing (package lists only)}"
  as_root apt-get update -qq
  if [ "${#missing[@]}" -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi
