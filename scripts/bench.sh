#!/usr/bin/env bash
# usage: scripts/bench.sh [--windows | --draw-bench] [OPTION...]
#        scripts/bench.sh --help
#
# Runs the benchmarks on a private Xvfb when there is no display.
#
#   scripts/bench.sh [options]             the plug-in beside plain OpenGL, native build
#   scripts/bench.sh --windows [options]   the same with orvo_ogl.orvop and a Windows
#                                          program under Wine
#   scripts/bench.sh --draw-bench [flags]  primitives per second (Google Benchmark), native
#
# Options pass through to plain_gl_compare (rounds, frames, a scene filter,
# --csv, --json; build/native/bench/plain_gl_compare --help lists them once
# it is built) or to draw_bench (Google Benchmark's flags). The table is also
# written to build/bench-native.csv or build/bench-windows.csv.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.sh
answer_help "$0" "$@"
source scripts/lib/preset_program.sh

side=native
case "${1:-}" in
  --windows) side=windows; shift ;;
  --draw-bench) side=draw-bench; shift ;;
esac

case "$side" in
  native)
    build_preset_targets native plain_gl_compare
    run_preset_program native bench/plain_gl_compare --csv build/bench-native.csv "$@"
    ;;
  windows)
    build_preset_targets win32 plain_gl_compare orvo_ogl
    run_preset_program win32 bench/plain_gl_compare \
      --plugin build/win32/src/orvo_ogl/orvo_ogl.orvop --csv build/bench-windows.csv "$@"
    ;;
  draw-bench)
    build_preset_targets native draw_bench
    run_preset_program native bench/draw_bench "$@"
    ;;
esac
