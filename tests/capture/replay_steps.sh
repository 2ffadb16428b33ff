#!/usr/bin/env bash
# What orvo_replay --steps, --leaks and --figures give of the hand-made
# captures of make_captures.py, in the current folder, natively or under
# Wine:
#   replay_steps.sh --run native|WINE --replay REPLAY --renderer FILE
#                   --reporting-renderer FILE --check CHECK
# - --steps lists frame 1 of steps.orvocap as runs ended by each cause of
#   the renderer's list, with their primitives, texture, blend mode and
#   calls, exactly, by number and by bookmark; each step's picture is the
#   frame as it stood after that run (one run ends inside a draw-run
#   record), and the last is the frame's --png;
# - --leaks names the surfaces, the asset and the canvas a capture never
#   frees, and nothing for one that frees all;
# - --figures gives the figures of steps.orvocap exactly (the replay's own
#   times only as numbers), and they add up to the debug file's summary of
#   the same replay, whose figures --steps leaves as a plain replay's;
# - a cut capture gives its whole frames and status 5, a faulty one status
#   3, a wrong frame status 2, a folder for the pictures that cannot be
#   made status 1.
# Paths are relative to the current folder; under Wine the caller provides
# DISPLAY and a made prefix.
set -u

runner="" replay="" renderer="" reporting="" check=""
while [ "$#" -gt 1 ]; do
  case "$1" in
    --run) runner="$2" ;;
    --replay) replay="$2" ;;
    --renderer) renderer="$2" ;;
    --reporting-renderer) reporting="$2" ;;
    --check) check="$2" ;;
    *) echo "replay_steps: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

source "$(dirname "$0")/run_program.sh"
source "$(dirname "$0")/replay_checks.sh"
told_options=(--plugin "$renderer" --quiet)

alike() {
  if run "$check" "$1" "$2" >check.txt 2>&1; then
    echo "PASS $3"
  else
    fail "$3: $(cat check.txt)"
  fi
}

rm -rf made steps_pictures frame_pictures
python3 "$(dirname "$0")/make_captures.py" made || exit 1

readonly steps_listing='frame 1: 9 runs drawn
step 1: another texture: 1 quad, texture 0, blend 2, calls 3
step 2: another blend mode: 1 quad, texture 1, blend 2, calls 4
step 3: another primitive type: 1 quad, texture 1, blend 0, calls 5
step 4: View_SetClip: 1 line, texture 0, blend 2, calls 6
step 5: View_SetTransform: 1 quad, texture 0, blend 2, calls 8
step 6: its texture freed: 1 quad, texture 2, blend 2, calls 10
step 7: Batch_Open: 1 quad, texture 0, blend 2, calls 12
step 8: the run full: 1000 quads, texture 0, blend 2, calls 13-1013
step 9: Frame_End: 1 quad, texture 0, blend 2, calls 1014'

if told 0 --steps 1 made/steps.orvocap; then
  same "--steps 1 lists the runs of each cause" "$steps_listing"
fi
if told 0 --steps mark:1 made/steps.orvocap; then
  same "--steps mark:1 is frame 1" "$steps_listing"
fi
if told 0 --steps 1 --png steps_pictures made/steps.orvocap; then
  same "--steps 1 --png names each step's picture" \
    "$(printf '%s\n' "$steps_listing" | awk 'NR == 1 { print; next }
      { split($2, k, ":"); print $0 ": steps_pictures/frame_1_step_" k[1] ".png" }')"
  for step in 1 2 3 4 5 6 7 8 9; do
    alike made/steps_$step.png steps_pictures/frame_1_step_$step.png \
      "step $step's picture is the frame after run $step"
  done
fi
if told 0 --png frame_pictures --frame 1 made/steps.orvocap; then
  alike frame_pictures/frame_1.png steps_pictures/frame_1_step_9.png \
    "the last step's picture is the frame's"
fi

# Frame 0 is drawn in one run, which Frame_End ends.
if told 0 --steps 0 made/frames.orvocap; then
  same "--steps 0 of frames.orvocap" 'frame 0: 1 run drawn
step 1: Frame_End: 1 quad, texture 0, blend 2, calls 3'
fi

# A cut capture's whole frames, a faulty capture and frames it does not have.
if told 5 --steps 2 made/frames_cut_in_a_frame.orvocap; then
  same "--steps of a cut capture's last whole frame" 'frame 2: 1 run drawn
step 1: Frame_End: 1 quad, texture 0, blend 2, calls 2'
fi
told 2 --steps 3 made/frames_cut_in_a_frame.orvocap && echo "PASS --steps past the cut"
told 3 --steps 0 made/marks_without_frame_end.orvocap && echo "PASS --steps of a faulty capture"
told 2 --steps 9 made/steps.orvocap && echo "PASS --steps of a frame the capture has not"
told 2 --steps mark:2 made/steps.orvocap && echo "PASS --steps of a bookmark it has not"
told 2 --steps 1 --frame 0 made/steps.orvocap && echo "PASS --steps with --frame"
told 1 --steps 1 --png made/steps.orvocap/pictures made/steps.orvocap &&
  echo "PASS --steps with a folder that cannot be made: $(cat said.txt)"

if told 0 --leaks made/steps.orvocap; then
  same "--leaks names what is never freed" 'never freed: 2 surfaces, 1 canvas
surface 1: Surface_Load of 73 bytes, frame 0, call 1
surface 3: Surface_Load of "hero.png", frame 0, call 2
canvas 0x7000: Canvas_Create 16 x 16, frame 0, call 3'
fi
if told 0 --leaks made/freed_after_the_last_frame.orvocap; then
  same "--leaks of a capture that frees all" 'never freed: nothing'
fi
told 5 --leaks made/frames_cut_in_an_upload.orvocap && echo "PASS --leaks of a cut capture"
told 3 --leaks made/surface_create_faulty.orvocap && echo "PASS --leaks of a faulty record"

if told 0 --figures made/steps.orvocap; then
  cut -d, -f1-15 told.txt >figures.txt
  if awk -F, 'NR > 1 && !($16 ~ /^[0-9]+\.[0-9][0-9][0-9]$/) { bad = 1 } END { exit bad }' \
       told.txt; then
    cp figures.txt told.txt
    same "--figures of steps.orvocap" 'frame,calls,primitives,runs,texture_binds,ended_Texture,ended_BlendMode,ended_Type,ended_Full,ended_BatchOpen,ended_Clip,ended_Transform,ended_TextureFreed,ended_FrameEnd,player_ms
0,8,1,1,1,0,0,0,0,0,0,0,0,1,
1,1016,1008,9,4,1,1,1,1,1,1,1,1,1,1.000'
  else
    fail "--figures: a replay time that is no number: $(cat told.txt)"
  fi
fi
if told 0 --figures --first 3 --last 4 made/told.orvocap; then
  cut -d, -f1,2,15 told.txt >figures.txt
  cp figures.txt told.txt
  same "--figures --first --last: the player's times from the frame marks" 'frame,calls,player_ms
3,4,53.000
4,4,16.000'
fi

# The debug file's summary at Core_Release (under Wine through Wine's debug
# channel): runs, primitives and binds as --figures counts them, and
# --steps, which reads pictures in the middle of a frame, calls nothing
# the capture did not.
summary() {
  WINEDEBUG=+debugstr run "$replay" --plugin "$reporting" --quiet "$@" 2>&1 >/dev/null |
    grep -o 'orvo_ogl: Core_Release: [0-9][^"\\;]*; a frame averaged [^"\\;]*'
}
if told 0 --figures made/steps.orvocap; then
  counted=$(awk -F, 'NR > 1 { frames++; primitives += $3; runs += $4; binds += $5 }
    END { printf "orvo_ogl: Core_Release: %d frames drawn; a frame averaged %.1f primitives, %.1f runs, %.1f texture binds", frames, primitives / frames, runs / frames, binds / frames }' told.txt)
  played=$(summary made/steps.orvocap)
  if [[ "$played" == "$counted and "* ]]; then
    echo "PASS --figures adds up to the debug file's figures: $played"
  else
    fail "--figures gives \"$counted\", the debug file \"$played\""
  fi
  stepped=$(summary --steps 1 --png steps_pictures made/steps.orvocap)
  if [ -n "$played" ] && [ "$stepped" = "$played" ]; then
    echo "PASS --steps changes none of the debug file's figures"
  else
    fail "--steps changed the figures: $stepped, against $played"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
