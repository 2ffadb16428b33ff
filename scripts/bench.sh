#!/usr/bin/env bash
# Runs the benchmarks on a private Xvfb when there is no display.
#
#   scripts/bench.sh [options]             the plug-in beside plain OpenGL, native build
#   scripts/bench.sh --windows [options]   the same with orvo_ogl.orvop and a Windows
#                                          program under Wine
#   scripts/bench.sh --draw-bench [flags]  primitives per second and each operation's CPU
#                                          cost (Google Benchmark), native
#   scripts/bench.sh --figures [options]  both builds on llvmpipe and on the noop driver,
#                                          two runs each in turn, written to
#                                          docs/benchmarks.md
#   --noop, after any of the above         on Mesa's noop driver (GALLIUM_NOOP=1): OpenGL's
#                                          whole front end runs and nothing is drawn, so
#                                          what a frame costs is CPU, as with a fast GPU
#
# Options pass through to plain_gl_compare (--help lists them: rounds, frames,
# a scene filter, --csv, --json). The table is also written to
# build/bench-native.csv or build/bench-windows.csv (bench-native-noop.csv ...).
# --check compares the pictures on llvmpipe even with --noop: the noop driver
# draws none.
set -euo pipefail
cd "$(dirname "$0")/.."

side=native
case "${1:-}" in
  --windows) side=windows; shift ;;
  --draw-bench) side=draw-bench; shift ;;
  --figures) side=figures; shift ;;
esac
csv_suffix=
if [ "${1:-}" = --noop ]; then
  shift
  if [[ " $* " == *" --check "* ]]; then
    echo "bench: --check compares pictures on llvmpipe; the noop driver draws none" >&2
  else
    export GALLIUM_NOOP=1
    csv_suffix=-noop
  fi
fi

bash scripts/setup.sh
source scripts/lib/xvfb.sh
ensure_display

case "$side" in
  native)
    cmake --preset native >/dev/null
    cmake --build --preset native --target plain_gl_compare
    build/native/bench/plain_gl_compare --csv "build/bench-native$csv_suffix.csv" "$@"
    ;;
  windows)
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 --target plain_gl_compare orvo_ogl
    source scripts/lib/wine_prefix.sh
    prepare_wine_prefix "$PWD/build/wine-prefix"
    status=0
    wine build/win32/bench/plain_gl_compare.exe \
      --plugin build/win32/src/orvo_ogl/orvo_ogl.orvop --csv "build/bench-windows$csv_suffix.csv" \
      "$@" \
      || status=$?
    # Wine's own processes hold on to the display for a few seconds after the
    # program; a private Xvfb stopped under them makes them complain.
    if [ -n "${ORVO_XVFB_PID:-}" ]; then timeout 30 wineserver -w || true; fi
    exit "$status"
    ;;
  figures)
    cmake --preset native >/dev/null
    cmake --build --preset native --target plain_gl_compare
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 --target plain_gl_compare orvo_ogl
    source scripts/lib/wine_prefix.sh
    prepare_wine_prefix "$PWD/build/wine-prefix"
    figures=build/figures
    rm -rf "$figures"
    mkdir -p "$figures"
    {
      echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
      echo "commit: $(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' with changes')"
      echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
           "$(nproc) cores, $(uname -sr), shared with other work"
      echo "driver: $(glxinfo -B | grep -m1 'OpenGL renderer' | cut -d: -f2 | xargs)," \
           "$(glxinfo -B | grep -m1 'OpenGL version' | cut -d: -f2 | xargs), under Xvfb;" \
           "noop: GALLIUM_NOOP=1 ($(GALLIUM_NOOP=1 glxinfo -B | grep -m1 'OpenGL renderer' \
           | cut -d: -f2 | xargs))"
      echo "Windows file: orvo_ogl.orvop under $(wine --version)"
      echo "runs: plain_gl_compare${*:+ $*} (by default 12 rounds a scene)"
    } >"$figures/machine.txt"
    for run in 1 2; do
      for driver in llvmpipe noop; do
        noop=()
        [ "$driver" = noop ] && noop=(GALLIUM_NOOP=1)
        echo "== run $run, $driver: native, then Windows"
        env "${noop[@]}" build/native/bench/plain_gl_compare \
          --csv "$figures/native-$driver-$run.csv" "$@"
        env "${noop[@]}" wine build/win32/bench/plain_gl_compare.exe \
          --plugin build/win32/src/orvo_ogl/orvo_ogl.orvop \
          --csv "$figures/windows-$driver-$run.csv" "$@"
      done
    done
    python3 scripts/lib/benchmark_figures.py "$figures" >docs/benchmarks.md
    echo "written: docs/benchmarks.md"
    if [ -n "${ORVO_XVFB_PID:-}" ]; then timeout 30 wineserver -w || true; fi
    ;;
  draw-bench)
    cmake --preset native >/dev/null
    cmake --build --preset native --target draw_bench
    build/native/bench/draw_bench "$@"
    ;;
esac
