#!/usr/bin/env bash
# The demo in one command, on a new machine too: installs what is missing,
# builds the plug-in and the demo, starts a private Xvfb when there is no
# display, runs the demo and says where the screenshot of its last frame is.
#
#   scripts/demo.sh                        native: orvo_demo loading orvo_ogl.so
#   scripts/demo.sh --windows              32-bit Windows: orvo_demo.exe loading
#                                          orvo_ogl.orvop, under Wine
#   scripts/demo.sh --frames 120 --sprites 2000
#                                          every other option goes to the demo
#                                          (scripts/demo.sh --help lists them)
set -euo pipefail
cd "$(dirname "$0")/.."

preset=native
demo_options=()
screenshot=""
previous=""
for option in "$@"; do
  if [ "$option" = --windows ]; then
    preset=win32
  else
    demo_options+=("$option")
    [ "$previous" = --screenshot ] && screenshot="$option"
  fi
  previous="$option"
done
# Beside the build, under a path that means the same to Wine and to us.
if [ -z "$screenshot" ]; then
  screenshot="build/$preset/demo_screenshot.png"
  demo_options+=(--screenshot "$screenshot")
fi

bash scripts/setup.sh
echo "demo: building ($preset)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target orvo_demo

source scripts/lib/xvfb.sh
ensure_display
rm -f "$screenshot"
if [ "$preset" = win32 ]; then
  source scripts/lib/wine_prefix.sh
  prepare_wine_prefix "$PWD/build/wine-prefix"
  status=0
  wine build/win32/src/demo/orvo_demo.exe "${demo_options[@]}" || status=$?
  # Wine's own processes hold on to the display for a few seconds; a private
  # Xvfb stopped under them makes them complain. Let them end first.
  if [ -n "${ORVO_XVFB_PID:-}" ]; then timeout 30 wineserver -w || true; fi
  [ "$status" -eq 0 ] || exit "$status"
else
  build/native/src/demo/orvo_demo "${demo_options[@]}"
fi

if [ -f "$screenshot" ]; then
  case "$screenshot" in
    /*) echo "demo: the screenshot is $screenshot" ;;
    *) echo "demo: the screenshot is $PWD/$screenshot" ;;
  esac
fi
