#!/usr/bin/env bash
# The demo captured as a game developer captures a game, then replayed, in
# the current folder:
#   capture_round_trip.sh --run native|WINE --demo DEMO --capture CAPTURE_PLUGIN
#                         --renderer RENDERER --replay REPLAY --check CHECK
#                         [--debug-renderer FILE] [--other-replay REPLAY --other-renderer FILE]
#   1. DEMO draws FRAMES frames through CAPTURE_PLUGIN, which loads RENDERER
#      (ORVO_CAPTURE_RENDERER) and writes demo.orvocap;
#   2. REPLAY plays it through RENDERER and writes chosen frames as PNG: the
#      last must be the demo's own screenshot, but for the canvas panel,
#      which the demo fills with OpenGL of its own, behind the renderer;
#   3. with --debug-renderer: REPLAY plays it through RENDERER and FILE with
#      --compare, which must find no pixel that differs, and FILE's debug
#      output must hold its figures' summary;
#   4. with --other-replay: that replayer (the other system's) plays the
#      same capture through its renderer, and every chosen frame must be
#      the first replay's, but for a few pixels: the 32-bit and the 64-bit
#      builds of Mesa round the edges of rotated geometry (glRotatef)
#      differently, a handful of pixels on the demo's turning wheel; exit 77
#      (skipped) when that replayer is not built.
# Under Wine the caller provides DISPLAY and a made prefix (see
# tests/wine/run_under_wine.sh); paths are relative to the current folder.
set -u

readonly frames=12 sprites=100
readonly chosen=(0 6 11)
# The demo's canvas panel (src/demo/scene_layout.h: PanelBox(kCanvasPanel)).
readonly canvas_panel=(175 444 140 140)
# Pixels of a frame that two builds of Mesa may round apart (seen: 4).
readonly across_systems_at_most=48
readonly run_timeout_seconds=240

runner="" demo="" capture="" renderer="" replay="" check="" debug_renderer=""
other_replay="" other_renderer=""
while [ "$#" -gt 1 ]; do
  case "$1" in
    --run) runner="$2" ;;
    --demo) demo="$2" ;;
    --capture) capture="$2" ;;
    --renderer) renderer="$2" ;;
    --replay) replay="$2" ;;
    --check) check="$2" ;;
    --debug-renderer) debug_renderer="$2" ;;
    --other-replay) other_replay="$2" ;;
    --other-renderer) other_renderer="$2" ;;
    *) echo "capture_round_trip: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$runner" ] || [ -z "$demo" ] || [ -z "$capture" ] || [ -z "$renderer" ] ||
   [ -z "$replay" ] || [ -z "$check" ]; then
  echo "capture_round_trip: --run, --demo, --capture, --renderer, --replay and --check are needed" >&2
  exit 2
fi

run_retry_name=capture_round_trip
source "$(dirname "$0")/run_program.sh"

frame_options=()
for frame in "${chosen[@]}"; do frame_options+=(--frame "$frame"); done

rm -rf demo.png demo.orvocap assets replay other compared
ORVO_CAPTURE_RENDERER="$renderer" ORVO_CAPTURE_FILE=demo.orvocap \
  run "$demo" --frames "$frames" --sprites "$sprites" --plugin "$capture" \
  --screenshot demo.png --assets assets || exit 1
mkdir replay
run "$replay" --plugin "$renderer" --png replay "${frame_options[@]}" --quiet demo.orvocap || exit 1
run "$check" demo.png "replay/frame_$((frames - 1)).png" --leave-out "${canvas_panel[@]}" || exit 1

if [ -n "$debug_renderer" ]; then
  mkdir compared
  output=$(WINEDEBUG=+debugstr run "$replay" --plugin "$renderer" --compare "$debug_renderer" \
    --png compared "${frame_options[@]}" --quiet demo.orvocap 2>&1)
  status=$?
  printf '%s\n' "$output" | grep -v 'trace:debugstr' || true
  [ "$status" -eq 0 ] || { echo "the release and the debug file draw differently" >&2; exit 1; }
  if ! printf '%s\n' "$output" | grep -q "orvo_ogl: Core_Release: $frames frames drawn"; then
    echo "the debug file gave no figures' summary of the replay's $frames frames" >&2
    exit 1
  fi
  printf '%s\n' "$output" | grep -o "orvo_ogl: Core_Release: [^\"]*" | head -1
fi

if [ -n "$other_replay" ]; then
  if [ ! -x "$other_replay" ]; then
    echo "skipped: the other system's replayer $other_replay is not built"
    exit 77
  fi
  mkdir other
  timeout --kill-after=10 "$run_timeout_seconds" "$other_replay" --plugin "$other_renderer" \
    --png other "${frame_options[@]}" --quiet demo.orvocap </dev/null || exit 1
  for frame in "${chosen[@]}"; do
    run "$check" "replay/frame_$frame.png" "other/frame_$frame.png" \
      --at-most "$across_systems_at_most" || exit 1
  done
fi
echo "the capture of $frames frames replays the demo's pictures"
