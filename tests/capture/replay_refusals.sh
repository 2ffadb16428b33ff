#!/usr/bin/env bash
# orvo_replay as a user meets it with what it cannot play or run through,
# in the current folder, natively or under Wine:
#   replay_refusals.sh --run native|WINE --replay REPLAY --renderer FILE
#                      --capture-plugin FILE --kept A_KEPT_CAPTURE --version VERSION
# - a bookmark (mark:N) the capture does not have, or that is no bookmark,
#   is a wrong command line: status 2 and one line naming it;
# - files that are no capture or that cannot be played (make_captures.py
#   writes the hand-made ones) each get exit status 3 and one line naming
#   the file and the fault;
# - a plug-in file that does not load, the capture plug-in (whatever its
#   file is called) and a folder for the pictures that cannot be made each
#   get status 1 and that one line before anything plays: the renderer,
#   started, would write its own lines;
# - the capture plug-in, in the folder that holds its own capture file, is
#   refused as what to play through, and the capture is left as it was;
# - --help explains itself and --version gives the project's version.
# Paths are relative to the current folder; under Wine the caller provides
# DISPLAY and a made prefix.
set -u

runner="" replay="" renderer="" capture_plugin="" kept="" version=""
while [ "$#" -gt 1 ]; do
  case "$1" in
    --run) runner="$2" ;;
    --replay) replay="$2" ;;
    --renderer) renderer="$2" ;;
    --capture-plugin) capture_plugin="$2" ;;
    --kept) kept="$2" ;;
    --version) version="$2" ;;
    *) echo "replay_refusals: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

run_timeout_seconds=60
source "$(dirname "$0")/run_program.sh"

rm -rf made capture_folder
python3 "$(dirname "$0")/make_captures.py" made || exit 1
printf 'not a capture at all\n' >made/text.orvocap
head -c 7 "$kept" >made/short_magic.orvocap
{ printf 'ORVOCAPT\002\000\000\000\010\000\000\000'; } >made/other_version.orvocap
: >made/empty.orvocap
cp "$kept" made/kept.orvocap
: >made/a_file

failures=0
# check STATUS WORDS OPTION... : the run's status and its one line on
# standard error, which must hold WORDS; nothing on standard output.
check() {
  local expected="$1" words="$2" output status
  shift 2
  output=$(run "$replay" --plugin "$renderer" "$@" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne "$expected" ] || [ "$(printf '%s\n' "$output" | wc -l)" -ne 1 ] ||
     [[ "$output" != "orvo_replay: "*"$words"* ]]; then
    echo "FAIL $*: status $status (not $expected), said: $output"
    failures=$((failures + 1))
  else
    echo "PASS $*: $output"
  fi
}

check 3 "made/text.orvocap is no capture file" --quiet made/text.orvocap
check 3 "made/short_magic.orvocap is no capture file" --quiet made/short_magic.orvocap
check 3 "made/empty.orvocap is no capture file" --quiet made/empty.orvocap
check 3 "made/other_version.orvocap is a capture of format version 2; this replayer reads version 1" \
  --quiet made/other_version.orvocap
check 3 "made/no_such_file.orvocap cannot be opened" --quiet made/no_such_file.orvocap
check 3 "made/cut_before_a_frame.orvocap is cut short: it ends inside the record at byte 57, before its first whole frame" \
  --quiet made/cut_before_a_frame.orvocap
check 3 "made/marks_without_frame_end.orvocap has a frame mark with no Frame_End before it at byte 118" \
  --quiet made/marks_without_frame_end.orvocap
check 3 "made/marks_without_frame_end.orvocap has a frame mark with no Frame_End before it" \
  --png pictures made/marks_without_frame_end.orvocap
check 3 "made/batch_close_count_past_its_bytes.orvocap has a faulty record of Batch_Close at byte 132" \
  --quiet made/batch_close_count_past_its_bytes.orvocap
check 3 "made/no_frame.orvocap holds no whole frame to show" --png pictures made/no_frame.orvocap
for screen in 100000x100000:width:100000 32768x32768:width:32768 65536x16384:width:65536 \
              8193x16:width:8193 16x8193:height:8193; do
  IFS=: read -r size side value <<<"$screen"
  check 3 "made/screen_$size.orvocap has a faulty screen size at byte $([ "$side" = width ] && echo 16 || echo 32): a $side of $value (a replay's screen is at most 8192 x 8192)" \
    --png pictures made/screen_$size.orvocap
done

# A bookmark whose record does not hold its values is no bookmark: the
# frames play, and asking for it is asking for one the capture lacks.
check 2 "--frame mark:1: made/bookmark_faulty.orvocap has no bookmark 1; it has no bookmark" \
  --frame mark:1 made/bookmark_faulty.orvocap

# Bookmarks the capture does not have: said before anything plays.
check 2 "--frame mark:3: made/bookmarked.orvocap has no bookmark 3; it has bookmarks 1 to 2" \
  --frame mark:3 made/bookmarked.orvocap
check 2 "--first mark:7: made/bookmarked.orvocap has no bookmark 7; it has bookmarks 1 to 2" \
  --first mark:7 made/bookmarked.orvocap
check 2 "--last mark:3: made/bookmarked.orvocap has no bookmark 3" --last mark:3 made/bookmarked.orvocap
check 2 "--frame mark:1: made/frames.orvocap has no bookmark 1; it has no bookmark" \
  --frame mark:1 made/frames.orvocap
check 2 "--first comes after --last: --first is frame 3, --last frame 1" \
  --first mark:2 --last mark:1 made/bookmarked.orvocap
check 2 "--frame 3: a frame from 0 to 1 is needed" --last mark:1 --frame mark:2 made/bookmarked.orvocap
for faulty in mark:0 mark: mark:x mark:-1 mark:4294967296; do
  check 2 "--frame $faulty: a bookmark is mark:N, N a whole number from 1" \
    --frame "$faulty" made/bookmarked.orvocap
done
# Read with the options, before the capture: the usage follows the line.
for option in --first --last; do
  said=$(run "$replay" --plugin "$renderer" "$option" mark:0 made/bookmarked.orvocap 2>&1 >/dev/null)
  status=$?
  if [ "$status" -eq 2 ] && [[ "$said" == "orvo_replay: $option takes a whole number from 0 to 2147483647, or mark:N for the frame of bookmark N (from 1)"* ]]; then
    echo "PASS $option mark:0: $(printf '%s\n' "$said" | head -1)"
  else
    echo "FAIL $option mark:0: status $status, said: $said"
    failures=$((failures + 1))
  fi
done

# Found before anything plays: without --quiet the renderer would say
# more.
check 1 "cannot load made/no_such_renderer" --plugin made/no_such_renderer made/frames.orvocap
check 1 "cannot load made/no_such_renderer" --compare made/no_such_renderer made/frames.orvocap
check 1 "cannot write pictures into made/a_file/pictures" --png made/a_file/pictures made/frames.orvocap
check 1 "cannot write pictures into made/a_file" --png made/a_file made/frames.orvocap
check 1 "cannot write pictures into made/a_file" --compare "$renderer" --png made/a_file made/frames.orvocap
check 1 "$capture_plugin is the capture plug-in, which records and does not draw" \
  --compare "$capture_plugin" made/frames.orvocap
renamed="made/renderer.${capture_plugin##*.}"
cp "$capture_plugin" "$renamed"
check 1 "$renamed is the capture plug-in" --plugin "$renamed" made/frames.orvocap

# The capture plug-in where it writes over the capture played: beside its
# renderer, in the folder of its own orvo_capture.orvocap.
mkdir capture_folder
cp "$capture_plugin" "$renderer" capture_folder/
cp "$kept" capture_folder/orvo_capture.orvocap
before=$(sha256sum <capture_folder/orvo_capture.orvocap)
plugin_in_folder="capture_folder/$(basename "$capture_plugin")"
check 1 "$plugin_in_folder is the capture plug-in" --plugin "$plugin_in_folder" \
  capture_folder/orvo_capture.orvocap
check 1 "$plugin_in_folder is the capture plug-in" --compare "$plugin_in_folder" \
  capture_folder/orvo_capture.orvocap
if [ "$(sha256sum <capture_folder/orvo_capture.orvocap)" != "$before" ]; then
  echo "FAIL the capture beside the capture plug-in changed: now $(stat -c %s capture_folder/orvo_capture.orvocap) bytes"
  failures=$((failures + 1))
else
  echo "PASS the capture beside the capture plug-in is byte for byte as it was"
fi

help=$(run "$replay" --help)
if [ $? -ne 0 ] || [[ "$help" != "usage: orvo_replay"*"mark:B, the frame of bookmark B"*"--compare FILE"*"--version"*"Exit status"*"5 the capture is cut short"* ]]; then
  echo "FAIL --help: $help"
  failures=$((failures + 1))
fi
said=$(run "$replay" --version | tr -d '\r')
if [ "$said" != "orvo_replay $version" ]; then
  echo "FAIL --version said '$said', not 'orvo_replay $version'"
  failures=$((failures + 1))
else
  echo "PASS --version: $said"
fi
[ "$failures" -eq 0 ]
