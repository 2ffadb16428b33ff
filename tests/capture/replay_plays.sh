#!/usr/bin/env bash
# What orvo_replay plays and shows of the hand-made captures of
# make_captures.py, in the current folder, natively or under Wine:
#   replay_plays.sh --run native|WINE --replay REPLAY --renderer FILE
#                   --reporting-renderer FILE --check CHECK --kept A_KEPT_CAPTURE
# - a capture played is byte for byte as it was;
# - a capture cut short plays its whole frames, --first and --last among
#   them, and says where it was cut, with exit status 5;
# - the frames of the player's bookmarks (mark:N) are shown, timed and
#   played as --frame, --first and --last;
# - a game whose screen was resized gives each frame at its own size;
# - a quad drawn with a surface the replay's renderer refused is drawn
#   untextured, not with the surface the renderer gave the same name;
# - the figures of the renderer with reports (the debug file) count the
#   game's frees after its last frame, and --png changes none of them;
# - a screen at the size bound plays, and a capture past 2 GiB plays to its
#   end;
# - natively, started through PATH from another folder, the replayer finds
#   the renderer beside its own file.
# Paths are relative to the current folder; under Wine the caller provides
# DISPLAY and a made prefix.
set -u

runner="" replay="" renderer="" reporting="" check="" kept=""
while [ "$#" -gt 1 ]; do
  case "$1" in
    --run) runner="$2" ;;
    --replay) replay="$2" ;;
    --renderer) renderer="$2" ;;
    --reporting-renderer) reporting="$2" ;;
    --check) check="$2" ;;
    --kept) kept="$2" ;;
    *) echo "replay_plays: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

source "$(dirname "$0")/run_program.sh"

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# replay STATUS OPTION... : plays through the renderer, standard error in
# said.txt; false (and a failure) for another status.
replay() {
  local expected="$1"
  shift
  run "$replay" --plugin "$renderer" --quiet "$@" >played.txt 2>said.txt
  local status=$?
  if [ "$status" -ne "$expected" ]; then
    fail "$*: status $status (not $expected): $(cat said.txt)"
    return 1
  fi
}

# pictures FOLDER NAME FRAME... : each frame's PNG is made/NAME_FRAME.png.
pictures() {
  local folder="$1" name="$2" frame
  shift 2
  for frame in "$@"; do
    if run "$check" "made/${name}_$frame.png" "$folder/frame_$frame.png" >check.txt 2>&1; then
      echo "PASS $name: frame $frame as drawn"
    else
      fail "$name: frame $frame: $(cat check.txt)"
    fi
  done
}

# said WORDS: standard error of the last replay holds WORDS.
said() {
  if grep -qF -- "$1" said.txt; then
    echo "PASS said: $1"
  else
    fail "said $(cat said.txt), without: $1"
  fi
}

rm -rf made pictures_* installed on_path
python3 "$(dirname "$0")/make_captures.py" made --large || exit 1

# Read, never written.
cp "$kept" made/kept.orvocap
before=$(sha256sum made/frames.orvocap made/kept.orvocap)
replay 0 --png pictures_whole --frame 0 --frame 4 made/frames.orvocap &&
  pictures pictures_whole frames 0 4
replay 0 --png pictures_kept made/kept.orvocap
if [ "$(sha256sum made/frames.orvocap made/kept.orvocap)" != "$before" ]; then
  fail "a capture played is not as it was"
else
  echo "PASS the captures played are byte for byte as they were"
fi

# Cut short: the whole frames before the cut.
replay 5 --png pictures_cut --frame 0 --frame 2 made/frames_cut_in_a_frame.orvocap &&
  pictures pictures_cut frames 0 2 &&
  said "made/frames_cut_in_a_frame.orvocap is cut short: it ends inside the record at byte 712; the 3 frames before it (0 to 2) are whole"
replay 5 --png pictures_upload --first 1 --last 3 --frame 1 --frame 3 \
  made/frames_cut_in_an_upload.orvocap &&
  pictures pictures_upload frames 1 3 &&
  said "made/frames_cut_in_an_upload.orvocap is cut short: it ends inside the record at byte 865; the 4 frames before it (0 to 3) are whole"
replay 2 --first 3 made/frames_cut_in_a_frame.orvocap &&
  said "--first 3: made/frames_cut_in_a_frame.orvocap has frames 0 to 2"
head -c "$(($(stat -c %s "$kept") - 3))" "$kept" >made/kept_cut_short.orvocap
replay 5 made/kept_cut_short.orvocap && said "made/kept_cut_short.orvocap is cut short"

# Bookmarks: bookmark 1 marks frame 1, bookmark 2 frame 3.
replay 0 --png pictures_marks --frame mark:2 --frame mark:1 made/bookmarked.orvocap &&
  pictures pictures_marks frames 1 3
replay 0 --first mark:1 --last mark:2 made/bookmarked.orvocap &&
  if grep -q "frames 1 to 3, 3 played" played.txt; then
    echo "PASS --first mark:1 --last mark:2 plays frames 1 to 3"
  else
    fail "--first mark:1 --last mark:2: $(cat played.txt)"
  fi

# Resized: each frame at the size answered for it.
replay 0 --png pictures_resized --frame 0 --frame 1 --frame 2 made/resized.orvocap &&
  pictures pictures_resized resized 0 1 2

# A refused surface is no surface.
replay 0 --png pictures_refused made/refused_surface.orvocap &&
  run "$check" made/refused_surface.png pictures_refused/frame_0.png >check.txt 2>&1 &&
  echo "PASS the quad of the refused surface is drawn untextured" ||
  fail "the quad of the refused surface: $(cat check.txt)"

# The figures: under Wine the debug file's lines come through Wine's debug
# channel.
figures() {
  WINEDEBUG=+debugstr run "$replay" --plugin "$reporting" --quiet "$@" 2>&1 >/dev/null |
    grep -o 'orvo_ogl: Core_Release: [^"\\]*'
}
whole=$(figures made/freed_after_the_last_frame.orvocap)
read_back=$(figures --png pictures_figures made/freed_after_the_last_frame.orvocap)
up_to=$(figures --last 0 made/freed_after_the_last_frame.orvocap)
if [[ "$whole" == *"1 frame drawn; a frame averaged 2.0 primitives, 1.0 runs, "*"; 0 surfaces and 0 canvases still live"*"runs ended by Frame_End 100.0%" ]]; then
  echo "PASS the figures count the frees after the last frame: $whole"
else
  fail "the figures of the whole capture: $whole"
fi
if [ -n "$whole" ] && [ "$read_back" = "$whole" ]; then
  echo "PASS --png changes none of the figures"
else
  fail "--png changed the figures: $read_back, against $whole"
fi
if [[ "$up_to" == *"1 surface and 1 canvas still live"* ]]; then
  echo "PASS with --last 0 the frees after the frame are not played"
else
  fail "with --last 0 the frees after the frame were played: $up_to"
fi

replay 0 --png pictures_bound made/screen_8192x16.orvocap && echo "PASS a screen of 8192 x 16 plays"

replay 0 --png pictures_large made/large.orvocap && pictures pictures_large large 0
rm -f made/large.orvocap

if [ "$runner" = native ]; then
  mkdir -p installed/bin on_path
  cp "$replay" installed/bin/orvo_replay
  cp "$renderer" installed/bin/
  ln -s "$PWD/installed/bin/orvo_replay" on_path/orvo_replay
  if (cd made && PATH="$OLDPWD/on_path:$PATH" timeout 120 orvo_replay --quiet frames.orvocap \
        >/dev/null 2>../said.txt); then
    echo "PASS started through PATH, the replayer finds the renderer beside its file"
  else
    fail "started through PATH: $(cat said.txt)"
  fi
fi
[ "$failures" -eq 0 ]
