# Sourced by demo.sh, bench.sh and soak.sh: builds what one program of a
# preset needs and runs it, natively or, for the win32 preset, under Wine.
#   build_preset_targets PRESET TARGET...
#       installs what is missing (scripts/setup.sh), configures the preset
#       and builds the targets in build/PRESET
#   run_preset_program PRESET PROGRAM [ARGUMENT...]
#       runs build/PRESET/PROGRAM (PROGRAM.exe under Wine for win32) on the
#       display, a private Xvfb when there is none, and in the private Wine
#       prefix of the build; returns the program's status
# Both expect the current folder to be the top of the tree.

build_preset_targets() {
  local preset="${1:?build_preset_targets: no preset}"
  shift
  bash scripts/setup.sh
  echo "$(basename "$0" .sh): building $* ($preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target "$@"
}

run_preset_program() {
  local preset="${1:?run_preset_program: no preset}" program="${2:?run_preset_program: no program}"
  shift 2
  source scripts/lib/xvfb.sh
  ensure_display
  if [ "$preset" != win32 ]; then
    "build/$preset/$program" "$@"
    return
  fi
  source scripts/lib/wine_prefix.sh
  prepare_wine_prefix "$PWD/build/wine-prefix"
  local status=0
  wine "build/$preset/$program.exe" "$@" || status=$?
  # Wine's own processes hold on to the display for a few seconds after the
  # program; a private Xvfb stopped under them makes them complain. Let them
  # end first.
  if [ -n "${ORVO_XVFB_PID:-}" ]; then timeout 30 wineserver -w || true; fi
  return "$status"
}
