#!/usr/bin/env bash
# usage: scripts/bench.sh [--windows | --draw-bench | --images | --figures |
#                          --capture-figures] [--noop] [OPTION...]
#        scripts/bench.sh --help
#
# Runs the benchmarks on a private Xvfb when there is no display.
#
#   scripts/bench.sh [options]             the plug-in beside plain OpenGL, native build
#   scripts/bench.sh --windows [options]   the same with orvo_ogl.orvop and a Windows
#                                          program under Wine
#   scripts/bench.sh --draw-bench [flags]  primitives per second and each operation's CPU
#                                          cost (Google Benchmark), native
#   scripts/bench.sh --images [options]    Surface_Load of DDS, HDR and PNG beside decoding
#                                          and uploading, natively (beside Debian's SOIL)
#                                          and under Wine (image_load_bench --rounds N)
#   scripts/bench.sh --figures [options]   both builds on llvmpipe and on the noop driver,
#                                          two runs each in turn, written to
#                                          docs/benchmarks.md
#   scripts/bench.sh --capture-figures     what the capture plug-in costs a frame: the
#                                          scenes of 10 000 primitives through the plug-in
#                                          with the capture plug-in in front (recording
#                                          all, and keeping the last 256 MiB) and without,
#                                          both builds, llvmpipe and noop, three runs in
#                                          turn, written into docs/benchmarks.md
#   --noop, after any of the first three   on Mesa's noop driver (GALLIUM_NOOP=1): OpenGL's
#                                          whole front end runs and nothing is drawn, so
#                                          what a frame costs is CPU, as with a fast GPU
#
# Options pass through to plain_gl_compare (rounds, frames, a scene filter,
# --csv, --json; build/native/bench/plain_gl_compare --help lists them once
# it is built) or to draw_bench (Google Benchmark's flags). The table is also
# written to build/bench-native.csv or build/bench-windows.csv
# (bench-native-noop.csv ... with --noop). --check compares the pictures on
# llvmpipe even with --noop: the noop driver draws none.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.sh
answer_help "$0" "$@"
source scripts/lib/preset_program.sh

side=native
case "${1:-}" in
  --windows) side=windows; shift ;;
  --draw-bench) side=draw-bench; shift ;;
  --figures) side=figures; shift ;;
  --images) side=images; shift ;;
  --capture-figures) side=capture-figures; shift ;;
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

# image_load_bench natively and under Wine, each table into FOLDER.
image_figures() {
  local folder="$1"
  shift
  mkdir -p "$folder"
  run_preset_program native bench/image_load_bench "$@" | tee "$folder/images-native.txt"
  run_preset_program win32 bench/image_load_bench \
    --plugin build/win32/src/orvo_ogl/orvo_ogl.orvop "$@" | tee "$folder/images-windows.txt"
}

# The date, commit, machine, drivers and runs of a --figures sitting.
sitting_facts() {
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
}

case "$side" in
  native)
    build_preset_targets native plain_gl_compare
    run_preset_program native bench/plain_gl_compare \
      --csv "build/bench-native$csv_suffix.csv" "$@"
    ;;
  windows)
    build_preset_targets win32 plain_gl_compare orvo_ogl
    run_preset_program win32 bench/plain_gl_compare \
      --plugin build/win32/src/orvo_ogl/orvo_ogl.orvop \
      --csv "build/bench-windows$csv_suffix.csv" "$@"
    ;;
  figures)
    build_preset_targets native plain_gl_compare image_load_bench
    build_preset_targets win32 plain_gl_compare image_load_bench orvo_ogl
    source scripts/lib/xvfb.sh
    ensure_display
    figures=build/figures
    rm -rf "$figures"
    mkdir -p "$figures"
    sitting_facts "$@" >"$figures/machine.txt"
    for run in 1 2; do
      for driver in llvmpipe noop; do
        if [ "$driver" = noop ]; then export GALLIUM_NOOP=1; else unset GALLIUM_NOOP; fi
        echo "== run $run, $driver: native, then Windows"
        run_preset_program native bench/plain_gl_compare \
          --csv "$figures/native-$driver-$run.csv" "$@"
        run_preset_program win32 bench/plain_gl_compare \
          --plugin build/win32/src/orvo_ogl/orvo_ogl.orvop \
          --csv "$figures/windows-$driver-$run.csv" "$@"
      done
    done
    unset GALLIUM_NOOP
    echo "== images: native, then Windows (llvmpipe)"
    image_figures "$figures"
    # The capture's section is a sitting of its own: it is kept as it was.
    python3 scripts/lib/benchmark_figures.py "$figures" >"$figures/benchmarks.md"
    python3 scripts/lib/capture_figures.py --keep docs/benchmarks.md "$figures/benchmarks.md"
    mv "$figures/benchmarks.md" docs/benchmarks.md
    echo "written: docs/benchmarks.md"
    ;;
  images)
    build_preset_targets native image_load_bench
    build_preset_targets win32 image_load_bench orvo_ogl
    image_figures build/figures "$@"
    ;;
  capture-figures)
    build_preset_targets native plain_gl_compare orvo_capture
    build_preset_targets win32 plain_gl_compare orvo_ogl orvo_capture
    source scripts/lib/xvfb.sh
    ensure_display
    figures=build/capture-figures
    rm -rf "$figures"
    mkdir -p "$figures"
    sitting_facts "$@" >"$figures/machine.txt"
    scene_groups=(quads-10000- batch1000-10000- lines-10000)
    # Every frame is captured, so the file grows by the gigabyte: it goes
    # to the build folder, without a limit, and is removed after each run
    # (with any numbered one beside it: a capture never replaces a file).
    # On the noop driver the capture makes more than a gigabyte a second,
    # more than a disk takes once the system's cache of written pages is
    # full: each group of scenes is a run of its own, after a sync, so that
    # the figures show what the capture costs and not how fast the disk is.
    export ORVO_CAPTURE_FILE="$PWD/$figures/bench.orvocap" ORVO_CAPTURE_LIMIT_MB=1000000
    for run in 1 2 3; do
      for driver in llvmpipe noop; do
        if [ "$driver" = noop ]; then export GALLIUM_NOOP=1; else unset GALLIUM_NOOP; fi
        # kept: the keep-last mode, the last 256 MiB kept (two files written).
        for side in plain captured kept; do
          echo "== run $run, $driver, $side: native, then Windows"
          native_plugin=build/native/src/orvo_ogl/orvo_ogl.so
          windows_plugin=build/win32/src/orvo_ogl/orvo_ogl.orvop
          if [ "$side" = kept ]; then export ORVO_CAPTURE_KEEP=256; else unset ORVO_CAPTURE_KEEP; fi
          if [ "$side" != plain ]; then
            native_plugin=build/native/src/capture/orvo_capture.so
            windows_plugin=build/win32/src/capture/orvo_capture.orvop
          fi
          for group in "${!scene_groups[@]}"; do
            scenes=(--scene "${scene_groups[$group]}" --rounds 4)
            sync
            ORVO_CAPTURE_RENDERER="$PWD/build/native/src/orvo_ogl/orvo_ogl.so" \
              run_preset_program native bench/plain_gl_compare --plugin "$native_plugin" \
              --csv "$figures/native-$driver-$side-$run-$group.csv" "${scenes[@]}" "$@"
            rm -f "$figures"/bench*.orvocap "$figures"/bench*.next
            sync
            ORVO_CAPTURE_RENDERER=build/win32/src/orvo_ogl/orvo_ogl.orvop \
              run_preset_program win32 bench/plain_gl_compare --plugin "$windows_plugin" \
              --csv "$figures/windows-$driver-$side-$run-$group.csv" "${scenes[@]}" "$@"
            rm -f "$figures"/bench*.orvocap "$figures"/bench*.next
          done
        done
      done
    done
    unset GALLIUM_NOOP ORVO_CAPTURE_KEEP
    python3 scripts/lib/capture_figures.py --write "$figures" docs/benchmarks.md
    echo "written: docs/benchmarks.md (the capture's section)"
    ;;
  draw-bench)
    build_preset_targets native draw_bench
    run_preset_program native bench/draw_bench "$@"
    ;;
esac
