#!/usr/bin/env bash
# Replays the captures kept in a folder (the pixel scenarios, captured
# through the capture plug-in under Wine) and compares each one's last
# frame with the picture kept beside it, NAME.png for NAME.orvocap; a
# capture without a picture holds no frame and must play without a fault:
#   replay_kept_captures.sh --run native|WINE --replay REPLAY --renderer FILE
#                           --check CHECK --captures DIR [--debug-renderer FILE]
#                           [--at-most N]
# With --debug-renderer each is played through both files with --compare,
# which must find no pixel that differs. --at-most: the pixels a picture may
# differ by from the kept one (the kept pictures come from the native
# replayer, and the 32-bit Mesa under Wine rounds rotated edges its own way).
# Works in the current folder; under Wine the caller provides DISPLAY and a
# made prefix, and paths are relative to the current folder.
set -u

runner="" replay="" renderer="" check="" captures="" debug_renderer="" at_most=0
while [ "$#" -gt 1 ]; do
  case "$1" in
    --run) runner="$2" ;;
    --replay) replay="$2" ;;
    --renderer) renderer="$2" ;;
    --check) check="$2" ;;
    --captures) captures="$2" ;;
    --debug-renderer) debug_renderer="$2" ;;
    --at-most) at_most="$2" ;;
    *) echo "replay_kept_captures: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

run_retry_name=replay_kept_captures
source "$(dirname "$0")/run_program.sh"

failures=0
for capture in "$captures"/*.orvocap; do
  name=$(basename "$capture" .orvocap)
  picture="$captures/$name.png"
  rm -rf "$name"
  if [ ! -f "$picture" ]; then
    run "$replay" --plugin "$renderer" --quiet "$capture" >/dev/null || {
      echo "FAIL $name: the capture does not play"; failures=$((failures + 1)); continue; }
    echo "PASS $name plays"
    continue
  fi
  compare=()
  [ -n "$debug_renderer" ] && compare=(--compare "$debug_renderer")
  if ! run "$replay" --plugin "$renderer" "${compare[@]}" --png "$name" --quiet "$capture" \
      >"$name.log" 2>&1; then
    echo "FAIL $name: the replay failed or the files drew differently:"
    cat "$name.log"
    failures=$((failures + 1))
    continue
  fi
  replayed=$(ls "$name"/frame_*.png)
  if ! run "$check" "$picture" "$replayed" --at-most "$at_most" >"$name.check" 2>&1; then
    echo "FAIL $name: $(cat "$name.check")"
    failures=$((failures + 1))
    continue
  fi
  echo "PASS $name gives its picture"
done
[ "$failures" -eq 0 ]
