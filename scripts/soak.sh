#!/usr/bin/env bash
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
# Every other option goes to the soak (scripts/soak.sh --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."

preset=native
soak_options=()
for option in "$@"; do
  if [ "$option" = --windows ]; then preset=win32; else soak_options+=("$option"); fi
done

bash scripts/setup.sh
echo "soak: building ($preset)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target orvo_soak

source scripts/lib/xvfb.sh
ensure_display
# The soak's window is tiny: the rasterizer's threads would only add their
# hand-over to every frame, so Mesa draws with one unless told otherwise.
export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
status=0
if [ "$preset" = win32 ]; then
  source scripts/lib/wine_prefix.sh
  prepare_wine_prefix "$PWD/build/wine-prefix"
  wine build/win32/src/demo/orvo_soak.exe "${soak_options[@]}" || status=$?
  # Wine's own processes hold on to the display for a few seconds; a private
  # Xvfb stopped under them makes them complain. Let them end first.
  if [ -n "${ORVO_XVFB_PID:-}" ]; then timeout 30 wineserver -w || true; fi
else
  build/native/src/demo/orvo_soak "${soak_options[@]}" || status=$?
fi
exit "$status"
