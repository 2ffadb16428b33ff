#!/usr/bin/env bash
# What orvo_replay --info and --log print of the hand-made captures of
# make_captures.py and of a kept capture made before the capture recorded
# the machine and the log, in the current folder, natively or under Wine:
#   replay_info.sh --run native|WINE --replay REPLAY --renderer FILE --check CHECK
#                  --kept A_KEPT_CAPTURE
# - --info prints each machine record, the frame count, the frame times
#   from the frame marks, the bookmarks and the log lines' count, exactly;
# - --log prints the lines by frame, --first, --last and --frame choosing;
# - a capture with all of these plays as one without them;
# - a kept capture says what it has (no machine, no log), a log record that
#   does not hold its text is left out with a note, a cut capture shows
#   what is before the cut (status 5), a file that is no capture is refused
#   (status 3) and a --frame that is no number is a wrong command line (2).
# Paths are relative to the current folder; under Wine the caller provides
# DISPLAY and a made prefix.
set -u

runner="" replay="" renderer="" check="" kept=""
while [ "$#" -gt 1 ]; do
  case "$1" in
    --run) runner="$2" ;;
    --replay) replay="$2" ;;
    --renderer) renderer="$2" ;;
    --check) check="$2" ;;
    --kept) kept="$2" ;;
    *) echo "replay_info: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

source "$(dirname "$0")/run_program.sh"

source "$(dirname "$0")/replay_checks.sh"

rm -rf made pictures_told
python3 "$(dirname "$0")/make_captures.py" made || exit 1

readonly told_machine='machine:
  OpenGL vendor:     Vendor Inc.
  OpenGL renderer:   Renderer 9000
  OpenGL version:    1.1 Test
  OpenGL extensions: 3: GL_EXT_a GL_EXT_b GL_EXT_c
  pixel format:      red 5, green 6, blue 5, alpha 0, depth 16, stencil 0, double-buffered
  system:            Windows 10.0 build 19045, under Wine 9.0 on Linux 6.1
  renderer file:     orvo_ogl.orvop, version 1.0.0.0, 1234 bytes, SHA-256 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
  capture plug-in:   1.0.0
  captured at:       2027-01-04T12:00:00Z
  screen:            160 x 120 (the display 1024 x 768)
frames: 5
frame times: frames 1 to 4, from the frame marks: mean 25.250 ms, median 16.000 ms, 99th percentile 53.000 ms, worst 53.000 ms (frame 3)
slowest frames: frame 3 53.000 ms, frame 1 16.000 ms, frame 2 16.000 ms, frame 4 16.000 ms
bookmarks: 1: 1 at frame 2
log lines: 8'
told 0 --info made/told.orvocap && same "--info of every record" \
  "capture: made/told.orvocap (format version 1, 8-byte words: a native capture plug-in)
$told_machine"

told 0 --log made/told.orvocap && same "--log by frame" \
  "frame 0: ORVO capture: recording to told.orvocap
frame 0: Mode: 160 x 120
frame 0: line of frame 0
frame 1: line of frame 1
frame 2: line of frame 2
frame 3: line of frame 3
frame 4: line of frame 4
frame 5: orvo_ogl: Core_Release: 5 frames drawn"
told 0 --log --first 1 --last 2 made/told.orvocap && same "--log --first 1 --last 2" \
  "frame 1: line of frame 1
frame 2: line of frame 2"
told 0 --log --frame 5 --frame 3 made/told.orvocap && same "--log --frame 5 --frame 3" \
  "frame 3: line of frame 3
frame 5: orvo_ogl: Core_Release: 5 frames drawn"
told 0 --log --frame mark:1 made/told.orvocap && same "--log --frame mark:1, the bookmarked frame" \
  "frame 2: line of frame 2"
told 2 --log --last mark:2 made/told.orvocap &&
  grep -qF -- "has no bookmark 2" said.txt && echo "PASS --log --last mark:2 names a bookmark the capture lacks"
told 2 --log --frame x made/told.orvocap &&
  grep -qF -- "--frame x: a frame number is needed" said.txt &&
  echo "PASS --log --frame x is a wrong command line"

# Played as the capture without them: the same pictures.
told 0 --plugin "$renderer" --quiet --png pictures_told --frame 0 --frame 4 made/told.orvocap
for frame in 0 4; do
  if run "$check" "made/frames_$frame.png" "pictures_told/frame_$frame.png" >check.txt 2>&1; then
    echo "PASS told.orvocap: frame $frame as drawn without the records it tells"
  else
    fail "told.orvocap: frame $frame: $(cat check.txt)"
  fi
done

told 0 --info made/told_faulty_note.orvocap && same "--info of a faulty log record" \
  "capture: made/told_faulty_note.orvocap (format version 1, 8-byte words: a native capture plug-in)
$told_machine" &&
  grep -qF "told_faulty_note.orvocap has log lines or bookmarks that do not hold their values; they are left out" said.txt &&
  echo "PASS the faulty log record is said"

# A capture of an earlier capture plug-in: no machine, no log.
told 0 --info "$kept" &&
  if grep -qx "machine: not recorded (a capture made before the capture plug-in recorded it)" told.txt &&
     grep -qx "frames: [1-9][0-9]*" told.txt && grep -qx "bookmarks: 0" told.txt &&
     grep -qx "log lines: 0" told.txt; then
    echo "PASS --info of a kept capture: $(grep frames: told.txt | head -1)"
  else
    fail "--info of a kept capture: $(cat told.txt)"
  fi
told 0 --log "$kept" && [ ! -s told.txt ] && echo "PASS --log of a kept capture prints nothing"

told 5 --info made/frames_cut_in_a_frame.orvocap &&
  grep -qx "frames: 3" told.txt &&
  grep -qF "frames_cut_in_a_frame.orvocap is cut short: it ends inside the record at byte 712" said.txt &&
  echo "PASS --info of a capture cut short shows its 3 whole frames"
printf 'no capture at all' >made/not_a_capture.orvocap
told 3 --info made/not_a_capture.orvocap &&
  grep -qF "is no capture file" said.txt && echo "PASS --info of a file that is no capture"
[ "$failures" -eq 0 ]
