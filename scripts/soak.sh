#!/usr/bin/env bash
# usage: scripts/soak.sh [--windows] [SOAK OPTION...]
#        scripts/soak.sh --help
#
# A long run in one command, on a new machine too: installs what is missing,
# builds the plug-in and the soak, starts a private Xvfb when there is no
# display and runs the soak, whose exit status it passes on.
#
#   scripts/soak.sh --frames 1000000 --cycles 100000
#                                    native: orvo_soak loading orvo_ogl.so
#   scripts/soak.sh --windows --frames 1000000 --cycles 100000
#                                    32-bit Windows: orvo_soak.exe loading
#                                    orvo_ogl.orvop, under Wine
#   scripts/soak.sh --windows --plugin build/win32/src/orvo_ogl/orvo_ogl_d.orvop
#                                    the plug-in with run-time checks
# Every other option goes to the soak; build/native/tests/soak/orvo_soak --help
# lists them once it is built.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.sh
answer_help "$0" "$@"
source scripts/lib/preset_program.sh

preset=native
soak_options=()
for option in "$@"; do
  if [ "$option" = --windows ]; then preset=win32; else soak_options+=("$option"); fi
done

build_preset_targets "$preset" orvo_soak
# The soak's window is tiny: the rasterizer's threads would only add their
# hand-over to every frame, so Mesa draws with one unless told otherwise.
export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
status=0
run_preset_program "$preset" tests/soak/orvo_soak "${soak_options[@]}" || status=$?
exit "$status"
