#!/usr/bin/env bash
# usage: scripts/demo.sh [--windows] [DEMO OPTION...]
#        scripts/demo.sh --help
#
# The demo in one command, on a new machine too: installs what is missing,
# builds the plug-in and the demo, starts a private Xvfb when there is no
# display, runs the demo and says where the screenshot of its last frame is.
#
#   scripts/demo.sh                        native: orvo_demo loading orvo_ogl.so
#   scripts/demo.sh --windows              32-bit Windows: orvo_demo.exe loading
#                                          orvo_ogl.orvop, under Wine
#   scripts/demo.sh --frames 120 --sprites 2000
#                                          every other option goes to the demo;
#                                          build/native/src/demo/orvo_demo --help
#                                          lists them once it is built
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.sh
answer_help "$0" "$@"
source scripts/lib/preset_program.sh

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

build_preset_targets "$preset" orvo_demo
rm -f "$screenshot"
run_preset_program "$preset" src/demo/orvo_demo "${demo_options[@]}"

if [ -f "$screenshot" ]; then
  case "$screenshot" in
    /*) echo "demo: the screenshot is $screenshot" ;;
    *) echo "demo: the screenshot is $PWD/$screenshot" ;;
  esac
fi
