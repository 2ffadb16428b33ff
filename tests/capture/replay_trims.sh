#!/usr/bin/env bash
# Trims captures (orvo_replay --trim) over many pairs of frames (A, B) and
# replays each trim on its own: every frame of it must give the picture the
# same frame gives in a replay of the whole capture, byte for byte (the
# same PNG writer, so the same pixels):
#   replay_trims.sh --run native|WINE --replay REPLAY --renderer FILE
#                   [--pairs all|one] [--expect-sizes] [--made]
#                   [--demo DEMO --capture-plugin FILE] CAPTURE...
# Pairs: a capture of up to 8 frames, every (A, B) with A <= B; a longer
# one, every pair among its first three frames, its middle and its last
# two, and 20 drawn at random (a fixed seed), each with B up to 12 frames
# past A. A pair whose B is the last frame is trimmed without --last, to
# the capture's end. --pairs one: only the pair of the middle frame and
# the one after it (for the slow Wine runs). A capture without a whole
# frame must be refused with status 3, and nothing written.
# --expect-sizes: no trim may be larger than its capture, and the sizes
# are printed. --made: make_captures.py's captures are made (in made/) and
# trimmed too, with what a trim must leave out (the asset of a surface
# freed before A, the log lines and bookmarks of other frames) and what it
# must refuse.
# --demo: the demo is captured first through the capture plug-in, 120
# frames (trim_demo.orvocap), and 200 frames of 200 sprites in keep-last
# mode (trim_kept.orvocap, whose frames start past 0 with a key frame and
# hold another in their middle), and both are trimmed.
# Works in the current folder; under Wine the caller
# provides DISPLAY and a made prefix, and paths are relative to it.
set -u

runner="" replay="" renderer="" pairs=all expect_sizes=0 made="" demo="" capture_plugin=""
captures=()
while [ "$#" -gt 0 ]; do
  case "$1" in
    --run) runner="$2"; shift ;;
    --replay) replay="$2"; shift ;;
    --renderer) renderer="$2"; shift ;;
    --pairs) pairs="$2"; shift ;;
    --expect-sizes) expect_sizes=1 ;;
    --made) made=made ;;
    --demo) demo="$2"; shift ;;
    --capture-plugin) capture_plugin="$2"; shift ;;
    --*) echo "replay_trims: unknown option $1" >&2; exit 2 ;;
    *) captures+=("$1") ;;
  esac
  shift
done

run_retry_name=replay_trims
source "$(dirname "$0")/run_program.sh"

failures=0 pairs_done=0 frames_compared=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

if [ -n "$made" ]; then
  rm -rf made
  python3 "$(dirname "$0")/make_captures.py" made || exit 1
  for name in lifetimes frames frames_cut_in_a_frame resized refused_surface \
      freed_after_the_last_frame no_frame bookmarked told; do
    captures+=("made/$name.orvocap")
  done
fi
if [ -n "$demo" ]; then
  rm -rf trim_demo.orvocap trim_kept.orvocap trim_kept.orvocap.next assets
  ORVO_CAPTURE_RENDERER="$renderer" ORVO_CAPTURE_FILE=trim_demo.orvocap \
    run "$demo" --frames 120 --plugin "$capture_plugin" --assets assets >demo.log 2>&1 ||
    { echo "FAIL the demo was not captured"; exit 1; }
  captures+=(trim_demo.orvocap)
  if [ "$pairs" = all ]; then
    ORVO_CAPTURE_RENDERER="$renderer" ORVO_CAPTURE_FILE=trim_kept.orvocap ORVO_CAPTURE_KEEP=1 \
      run "$demo" --frames 200 --sprites 200 --plugin "$capture_plugin" --assets assets \
      >demo.log 2>&1 || { echo "FAIL the demo was not captured in keep-last mode"; exit 1; }
    captures+=(trim_kept.orvocap)
  fi
fi

# The frames from $1 to $2 as --frame options.
frame_options() {
  local frame
  for ((frame = $1; frame <= $2; frame++)); do printf -- '--frame %d ' "$frame"; done
}

# Every frame of the whole capture $1 into folder $2, a stretch at a time
# (a picture of each frame read back is held until the play ends).
replay_whole() {
  local capture="$1" folder="$2" first="$3" last="$4" from to
  for ((from = first; from <= last; from += 50)); do
    to=$((from + 49 > last ? last : from + 49))
    # shellcheck disable=SC2046
    # A cut capture's whole frames play with status 5.
    run "$replay" --plugin "$renderer" --quiet --png "$folder" --first "$from" --last "$to" \
        $(frame_options "$from" "$to") "$capture" >/dev/null
    case $? in 0|5) ;; *) return 1 ;; esac
  done
}

# The pairs to trim of frames $1 to $2, one "A B" a line.
choose_pairs() {
  local first="$1" last="$2" a b count=$(($2 - $1 + 1)) i
  if [ "$pairs" = one ]; then
    a=$((first + count / 2))
    echo "$a $((a + 1 > last ? last : a + 1))"
    return
  fi
  if [ "$count" -le 8 ]; then
    for ((a = first; a <= last; a++)); do
      for ((b = a; b <= last; b++)); do echo "$a $b"; done
    done
    return
  fi
  local picked=("$first" $((first + 1)) $((first + 2)) $((first + count / 2)) $((last - 1)) "$last")
  for a in "${picked[@]}"; do
    for b in "${picked[@]}"; do [ "$a" -le "$b" ] && echo "$a $b"; done
  done
  RANDOM=7
  for ((i = 0; i < 20; i++)); do
    a=$((first + RANDOM % count))
    b=$((a + RANDOM % 13))
    echo "$a $((b > last ? last : b))"
  done
}

# Trims $1 to frames $2 to $3 (its last frame $4) and compares the trim's
# replay with the whole capture's pictures in folder $5.
check_pair() {
  local capture="$1" a="$2" b="$3" last="$4" whole="$5" name
  name="$(basename "$capture" .orvocap)_trim_${a}_${b}"
  rm -rf "$name" "$name.orvocap"
  local range=(--first "$a")
  [ "$b" -lt "$last" ] && range+=(--last "$b")
  if ! run "$replay" --trim "${range[@]}" -o "$name.orvocap" "$capture" >"$name.log" 2>&1; then
    fail "$name: the trim failed: $(cat "$name.log")"
    return
  fi
  # shellcheck disable=SC2046
  if ! run "$replay" --plugin "$renderer" --quiet --png "$name" $(frame_options "$a" "$b") \
      "$name.orvocap" >>"$name.log" 2>&1; then
    fail "$name: the trim does not replay: $(cat "$name.log")"
    return
  fi
  local frame
  for ((frame = a; frame <= b; frame++)); do
    if ! cmp -s "$whole/frame_$frame.png" "$name/frame_$frame.png"; then
      fail "$name: frame $frame differs from the whole capture's"
      return
    fi
    frames_compared=$((frames_compared + 1))
  done
  pairs_done=$((pairs_done + 1))
  if [ "$expect_sizes" -eq 1 ]; then
    local before after
    before=$(stat -L -c %s "$capture")
    after=$(stat -c %s "$name.orvocap")
    [ "$after" -le "$before" ] || fail "$name: the trim ($after bytes) is larger"
    echo "size $name: $before bytes trimmed to $after"
  fi
  rm -rf "$name" "$name.orvocap" "$name.log"
}

for capture in "${captures[@]}"; do
  base=$(basename "$capture" .orvocap)
  # The frames it has, from the whole replay's times line: "frames X to Y".
  times=$(run "$replay" --plugin "$renderer" --quiet "$capture" 2>/dev/null | tail -n 1)
  if ! [[ "$times" =~ frames\ ([0-9]+)\ to\ ([0-9]+) ]]; then
    run "$replay" --trim -o "$base.no_frame.orvocap" "$capture" >/dev/null 2>&1
    status=$?
    if [ "$status" -ne 3 ] || [ -e "$base.no_frame.orvocap" ]; then
      fail "$base: a capture without a whole frame gave status $status, or a file"
    else
      echo "PASS $base: no whole frame, no trim (status 3)"
    fi
    rm -f "$base.no_frame.orvocap"
    continue
  fi
  first="${BASH_REMATCH[1]}" last="${BASH_REMATCH[2]}"
  whole="$base.whole"
  rm -rf "$whole"
  chosen=$(choose_pairs "$first" "$last" | sort -u -k1,1n -k2,2n)
  # The whole capture's pictures of the frames the pairs span.
  from=$(head -n 1 <<<"$chosen" | cut -d' ' -f1)
  to=$(cut -d' ' -f2 <<<"$chosen" | sort -n | tail -n 1)
  replay_whole "$capture" "$whole" "$from" "$to" || { fail "$base: the capture does not replay"; continue; }
  before=$pairs_done failed_before=$failures
  while read -r a b; do
    check_pair "$capture" "$a" "$b" "$last" "$whole"
  done <<<"$chosen"
  [ "$failures" -eq "$failed_before" ] &&
    echo "PASS $base: frames $first to $last, $((pairs_done - before)) pairs trimmed, each frame as the whole capture draws it"
  rm -rf "$whole"
done
# What a trim of make_captures.py's captures holds and refuses.
# expect STATUS TEXT COMMAND...: the replayer's status and a line it prints.
expect() {
  local status="$1" said="$2" got
  shift 2
  got=$(run "$replay" "$@" 2>&1)
  local result=$?
  if [ "$result" -ne "$status" ] || ! grep -qF -- "$said" <<<"$got"; then
    fail "orvo_replay $*: status $result (not $status), said: $got"
  else
    echo "PASS orvo_replay $*: status $status"
  fi
}
if [ -n "$made" ]; then
  rm -f left_*.orvocap
  lifetimes="$made/lifetimes.orvocap"
  # The asset of the surface freed in frame 1 is in a trim from frame 0 or
  # 1, and in none from frame 2; the surface freed in frame 3 is made by a
  # trim's key frame up to frame 3, and by none from frame 4.
  for a in 0 1 2 3 4; do
    run "$replay" --trim --first "$a" -o "left_$a.orvocap" "$lifetimes" >/dev/null ||
      fail "the trim of $lifetimes from $a"
  done
  for a in 0 1; do grep -qa GONE-ASSET "left_$a.orvocap" || fail "left_$a: the asset is missing"; done
  for a in 2 3 4; do
    grep -qa GONE-ASSET "left_$a.orvocap" && fail "left_$a holds the asset of a surface freed before it"
    grep -qa gone.png "left_$a.orvocap" && fail "left_$a holds the name of a surface freed before it"
  done
  [ "$(stat -c %s left_4.orvocap)" -lt "$(stat -c %s left_3.orvocap)" ] ||
    fail "left_4 holds the surface freed before it"
  [ "$failures" -eq 0 ] && echo "PASS a trim holds what its first frame needs, and no more"
  # Bookmarks and log lines of the frames trimmed only: told.orvocap has
  # a line in each frame and a bookmark in frame 2.
  run "$replay" --trim --first 2 --last 3 -o left_told.orvocap "$made/told.orvocap" >/dev/null
  expect 0 "bookmarks: 1" --info left_told.orvocap
  expect 0 "log lines: 2" --info left_told.orvocap
  run "$replay" --trim --first mark:1 --last mark:2 -o left_marks.orvocap \
      "$made/bookmarked.orvocap" >/dev/null
  expect 0 "frames: 3" --info left_marks.orvocap
  expect 0 "2 at frame 3" --info left_marks.orvocap
  # A cut capture trims its whole frames.
  expect 0 "frames 1 to 2 of" --trim --first 1 -o left_cut.orvocap "$made/frames_cut_in_a_frame.orvocap"
  expect 0 "frames: 2" --info left_cut.orvocap
  # What is refused, and leaves no file.
  cp "$lifetimes" left_copy.orvocap
  expect 1 "left_copy.orvocap exists: a trim never replaces a file" \
      --trim --first 2 -o left_copy.orvocap "$lifetimes"
  cmp -s "$lifetimes" left_copy.orvocap || fail "a trim wrote over a file that was there"
  expect 2 "is the capture trimmed" --trim --first 2 -o left_copy.orvocap left_copy.orvocap
  expect 2 "--trim needs -o OUT" --trim --first 2 "$lifetimes"
  expect 2 "--first 9: " --trim --first 9 -o left_never.orvocap "$lifetimes"
  expect 2 "has no bookmark 3" --trim --first mark:3 -o left_never.orvocap "$made/bookmarked.orvocap"
  expect 3 "has a frame mark with no Frame_End" --trim -o left_never.orvocap \
      "$made/marks_without_frame_end.orvocap"
  expect 3 "before its first whole frame" --trim -o left_never.orvocap "$made/cut_before_a_frame.orvocap"
  expect 3 "has a faulty record at byte" --trim --first 2 -o left_never.orvocap \
      "$made/lifetimes_faulty.orvocap"
  [ -e left_never.orvocap ] && fail "a refused trim left a file"
  rm -f left_*.orvocap
fi

echo "$pairs_done pairs trimmed and replayed, $frames_compared frames identical to the whole capture's; $failures failed"
[ "$failures" -eq 0 ]
