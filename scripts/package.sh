#!/usr/bin/env bash
# usage: scripts/package.sh [-j N | --jobs N]
#        scripts/package.sh --help
#
# Builds both packages from the tree as it is, a fresh clone included:
# installs what is missing, builds the native and win32 presets in their
# usual build folders (the ones the tests run in) and packs each with CPack.
# The builds run N jobs at once, by default one a core.
# Leaves in build/packages/:
#   orvo_ogl-<version>-win32.zip                    and its .sha256
#   orvo_ogl-<version>-win32-symbols.zip            and its .sha256
#   orvo_ogl-<version>-linux-x86_64.tar.gz          and its .sha256
#   orvo_ogl-<version>-linux-x86_64-symbols.tar.gz  and its .sha256
# (the checksum files are in the format `sha256sum -c` reads). A symbols
# package holds the .debug files of its package's binaries and the script
# that names a crash from them (cmake/symbols_package.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.sh
answer_help "$0" "$@"

readonly out=build/packages

refuse() {
  echo "package: $1" >&2
  print_usage "$0" >&2
  exit 2
}
jobs=$(nproc)
while [ "$#" -gt 0 ]; do
  case "$1" in
    -j | --jobs) [ "$#" -ge 2 ] || refuse "$1 needs a job count"; jobs="$2"; shift 2 ;;
    -j?*) jobs="${1#-j}"; shift ;;
    --jobs=*) jobs="${1#--jobs=}"; shift ;;
    *) refuse "unknown option '$1'" ;;
  esac
  [[ "$jobs" =~ ^[1-9][0-9]*$ ]] || refuse "the job count '$jobs' is not a whole number from 1"
done

bash scripts/setup.sh

rm -rf "$out"
mkdir -p "$out"
for preset in native win32; do
  echo "== package: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  staging="build/$preset/package"
  rm -rf "$staging"
  cpack --config "build/$preset/CPackConfig.cmake" -B "$staging" >/dev/null
  for made in "$staging"/orvo_ogl-*; do
    [ -f "$made" ] && cp "$made" "$out/"
  done
done

echo "packages in $out:"
(cd "$out" && sha256sum -c ./*.sha256)
