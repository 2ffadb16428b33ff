#!/usr/bin/env bash
# The demo captured in keep-last mode as a game developer asks a player to
# capture a long session, then its kept file replayed, in the current folder:
#   keep_last_round_trip.sh --run native|WINE --demo DEMO --capture CAPTURE_PLUGIN
#                           --renderer RENDERER --replay REPLAY --check CHECK
#   1. DEMO draws FRAMES frames of SPRITES sprites through CAPTURE_PLUGIN with
#      ORVO_CAPTURE_KEEP=1: some 200 kB a frame before compacting, so a
#      session of some forty times what the last MiB keeps;
#   2. the kept file's frames are the last ones, under their game numbers
#      (REPLAY names them when asked for frame 0, and refuses --last 0), at
#      most a tenth of the session, and no second file is left beside it;
#   3. REPLAY plays the kept file on its own through RENDERER and writes its
#      last frame as PNG: the demo's own screenshot, but for the canvas
#      panel, which the demo fills with OpenGL of its own.
# Under Wine the caller provides DISPLAY and a made prefix (see
# tests/wine/run_under_wine.sh); paths are relative to the current folder.
set -u

readonly frames=200 sprites=2000
# The demo's canvas panel (src/demo/scene_layout.h: PanelBox(kCanvasPanel)).
readonly canvas_panel=(175 444 140 140)
readonly run_timeout_seconds=240

runner="" demo="" capture="" renderer="" replay="" check=""
while [ "$#" -gt 1 ]; do
  case "$1" in
    --run) runner="$2" ;;
    --demo) demo="$2" ;;
    --capture) capture="$2" ;;
    --renderer) renderer="$2" ;;
    --replay) replay="$2" ;;
    --check) check="$2" ;;
    *) echo "keep_last_round_trip: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$runner" ] || [ -z "$demo" ] || [ -z "$capture" ] || [ -z "$renderer" ] ||
   [ -z "$replay" ] || [ -z "$check" ]; then
  echo "keep_last_round_trip: --run, --demo, --capture, --renderer, --replay and --check are needed" >&2
  exit 2
fi

run_retry_name=keep_last_round_trip
source "$(dirname "$0")/run_program.sh"

rm -rf kept.png kept.orvocap kept.orvocap.next assets replay
ORVO_CAPTURE_RENDERER="$renderer" ORVO_CAPTURE_FILE=kept.orvocap ORVO_CAPTURE_KEEP=1 \
  run "$demo" --frames "$frames" --sprites "$sprites" --plugin "$capture" \
  --screenshot kept.png --assets assets || exit 1
if [ -e kept.orvocap.next ]; then
  echo "the second file kept.orvocap.next is left beside the kept file" >&2
  exit 1
fi
# The replayer says which frames the file has when asked for one it lacks.
said=$(run "$replay" --plugin "$renderer" --frame 0 --quiet kept.orvocap 2>&1)
range=$(printf '%s\n' "$said" | sed -n 's/.*a frame from \([0-9]*\) to \([0-9]*\) is needed.*/\1 \2/p')
read -r first last <<<"$range"
if [ -z "${first:-}" ] || [ "$last" -ne $((frames - 1)) ] ||
   [ $((last - first + 1)) -gt $((frames / 10)) ]; then
  echo "kept.orvocap should hold the last frames, at most a tenth of $frames; the replayer said:" >&2
  printf '%s\n' "$said" >&2
  exit 1
fi
# Frames before the kept ones are none of the file's.
said=$(run "$replay" --plugin "$renderer" --last 0 --quiet kept.orvocap 2>&1)
status=$?
if [ "$status" -ne 2 ] ||
   ! printf '%s\n' "$said" | grep -q -- "--last 0: kept.orvocap has frames $first to $last"; then
  echo "--last 0 of kept.orvocap should be a wrong command line (2); it gave $status:" >&2
  printf '%s\n' "$said" >&2
  exit 1
fi
# --info counts the kept frames by the game's numbers too.
told=$(run "$replay" --info kept.orvocap 2>&1 | tr -d '\r')
if ! printf '%s\n' "$told" | grep -q "^frames: $((last - first + 1)) ($first to $last: the last stretch of the game)$" ||
   ! printf '%s\n' "$told" | grep -q "^frame times: frames $((first + 1)) to $last, "; then
  echo "--info of kept.orvocap should count frames $first to $last; it said:" >&2
  printf '%s\n' "$told" >&2
  exit 1
fi
ls -l kept.orvocap | awk '{print "kept.orvocap: " $5 " bytes"}'
mkdir replay
run "$replay" --plugin "$renderer" --png replay --quiet kept.orvocap || exit 1
run "$check" kept.png "replay/frame_$last.png" --leave-out "${canvas_panel[@]}" || exit 1
echo "the kept frames $first to $last of $frames replay the demo's last picture"
