#!/usr/bin/env bash
# What orvo_replay --dump and --diff print, and --png and --compare over a
# range, natively or under Wine, in the current folder:
#   replay_dump.sh --run native|WINE --replay REPLAY --renderer FILE
#                  --same-renderer FILE --check CHECK --demo DEMO
#                  --capture CAPTURE_PLUGIN [--blank-renderer FILE]
#                  [--other-replay REPLAY]
# - --dump of a hand-made capture of every record kind and every recorded
#   operation is exactly its listing, the same text from its 4-byte-word
#   copy but for the header line; --first, --last, --frame and mark:N
#   choose its frames; --dump-payloads adds the bytes in hex; a capture cut
#   short lists what is whole and says where it stops (status 5), a faulty
#   record stops the listing with its reason (3);
# - --diff of a capture with itself and with its 4-byte copy is the same
#   (0); with one argument changed and with a frame more it names the first
#   call that differs and the frames (4); the demo captured through FILE
#   and through SAME_RENDERER (the debug build) is the same call for call,
#   and the other system's replayer (--other-replay) lists it as REPLAY does;
# - --png with --first and --last writes each frame of the range, --compare
#   over it compares each; against BLANK_RENDERER, a renderer file that
#   draws nothing, it names the first frame whose pixels differ.
# Paths are relative to the current folder; under Wine the caller provides
# DISPLAY and a made prefix.
set -u

runner="" replay="" renderer="" same_renderer="" check="" demo="" capture="" blank_renderer=""
other_replay=""
while [ "$#" -gt 1 ]; do
  case "$1" in
    --run) runner="$2" ;;
    --replay) replay="$2" ;;
    --renderer) renderer="$2" ;;
    --same-renderer) same_renderer="$2" ;;
    --check) check="$2" ;;
    --demo) demo="$2" ;;
    --capture) capture="$2" ;;
    --blank-renderer) blank_renderer="$2" ;;
    --other-replay) other_replay="$2" ;;
    *) echo "replay_dump: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

run_retry_name=replay_dump
source "$(dirname "$0")/run_program.sh"

source "$(dirname "$0")/replay_checks.sh"

# said_too NAME TEXT: said.txt holds TEXT.
said_too() {
  if grep -qF -- "$2" said.txt; then echo "PASS $1"; else fail "$1: $(cat said.txt)"; fi
}

rm -rf made pictures_range compared_range blank_range demo_release.orvocap demo_debug.orvocap
rm -rf assets_release assets_debug
python3 "$(dirname "$0")/make_captures.py" made || exit 1

readonly listing=$(cat <<'LISTING'
frame 7 key frame: segment 1, first frame 7
frame 7 log "ORVO capture: recording to listed.orvocap"
frame 7 engine State_GetValue(id=STATE_WIDTH) = 160
frame 7 engine State_GetValue(id=STATE_HEIGHT) = 120
frame 7 #0 Core_Setup() = true
frame 7 machine GL_VENDOR "Vendor Inc."
frame 7 machine GL_RENDERER "Renderer 9000"
frame 7 machine GL_VERSION "1.1 Test"
frame 7 machine GL_EXTENSIONS "GL_EXT_a GL_EXT_b GL_EXT_c"
frame 7 machine pixel format red=5 green=6 blue=5 alpha=0 depth=16 stencil=0 double-buffered=true
frame 7 machine system "Windows 10.0 build 19045" wine="9.0 on Linux 6.1"
frame 7 machine renderer file "orvo_ogl.orvop" version="1.0.0.0" size=1234 sha256=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
frame 7 machine capture plug-in "1.0.0"
frame 7 machine captured at "2027-01-04T12:00:00Z"
frame 7 machine screen 160 x 120, display 1024 x 768
frame 7 key frame end
frame 7 engine Asset_Load(name="hero.png") = <5 bytes, CRC-32 74e55354>
frame 7 #1 Surface_Load(source="hero.png", size=0, flag=true) = 0x1
frame 7 #2 Surface_Load(source=<6 bytes, CRC-32 4965cf5e>, size=6, flag=false) = 0x2
frame 7 #3 Surface_Load(source=null, size=16, flag=false) = 0x0
frame 7 #4 Surface_Create(width=64, height=32) = 0x3
frame 7 #5 Canvas_Create(width=32, height=16, flag=false) = 0x1234
frame 7 #6 Canvas_GetSurface(canvas=0x1234) = 0x4
frame 7 #7 Surface_GetWidth(surface=0x3, imageSize=true) = 64
frame 7 #8 Surface_GetHeight(surface=0x3, imageSize=false) = 32
frame 7 #9 Surface_Map(surface=0x3, flag=true, x=0, y=0, width=4, height=4) = non-null
frame 7 #10 Surface_Unmap(surface=0x3)
frame 7 #11 Op_94(a=0x7)
frame 7 #12 Op_95(a=0x9)
frame 7 engine State_GetValue(id=STATE_WIDTH) = 160
frame 7 engine State_GetValue(id=STATE_HEIGHT) = 120
frame 7 #13 Frame_Begin(canvas=0x0) = true
frame 7 #14 Frame_Clear(colour=0x00102030)
frame 7 #15 Draw_Line(x1=1, y1=2, x2=3.5, y2=-4, colour=0xFF00FF00, z=0.125)
frame 7 #16 Draw_Triangle(triangle={vertices=[(x=0 y=0 z=0 colour=0xFFFFFFFF u=0 v=0) (x=10 y=0 z=0 colour=0xFFFFFFFF u=0 v=0) (x=0 y=10 z=0 colour=0xFFFFFFFF u=0 v=0)] surface=0x0 blend=0})
frame 7 #17 Draw_Triangle(triangle=null)
frame 7 bookmark 1 of frame 7
frame 7 bookmark 1 of frame 0
frame 7 #18 Draw_Quad(quad={vertices=[(x=0 y=0 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75) (x=8 y=0 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75) (x=8 y=8 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75) (x=0 y=8 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75)] surface=0x1 blend=MIX_ALPHA|MIX_DEPTH})
frame 7 #19 Draw_Quad(quad={vertices=[(x=10 y=0 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75) (x=18 y=0 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75) (x=18 y=8 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75) (x=10 y=8 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75)] surface=0x1 blend=MIX_ALPHA|MIX_DEPTH})
frame 7 #20 Draw_Quad(quad={vertices=[(x=20 y=0 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75) (x=28 y=0 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75) (x=28 y=8 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75) (x=20 y=8 z=0.5 colour=0x80FFFFFF u=0.25 v=0.75)] surface=0x1 blend=MIX_ALPHA|MIX_DEPTH})
frame 7 #21 Batch_Open(primType=PRIM_QUADS, surface=0x2, blend=MIX_COLOR_ADD|0x8, capacity=&4000) = non-null
frame 7 #22 Batch_Close(count=1) vertices=4 <96 bytes, CRC-32 b4c20885>
frame 7 #23 Batch_Open(primType=PRIM_TRIANGLES, surface=0x0, blend=0, capacity=null) = null
frame 7 #24 Batch_Close(count=0) vertices=0 <0 bytes, CRC-32 00000000>
frame 7 #25 View_SetClip(x=0, y=0, width=80, height=60)
frame 7 #26 View_SetTransform(x=1, y=2, unusedA=0, unusedB=0, angle=90, scaleX=2, scaleY=0.5)
frame 7 log "a line\x09with a \"quote\""
frame 7 #27 Frame_End()
frame 7 mark 7 at 7.000 ms
frame 8 engine State_GetValue(id=STATE_WIDTH) = 160
frame 8 engine State_GetValue(id=STATE_HEIGHT) = 120
frame 8 #0 Frame_Begin(canvas=0x0) = true
frame 8 #1 Frame_Begin(canvas=0x1234) = false
frame 8 #2 Frame_End()
frame 8 mark 8 at 8.000 ms
frame 9 #0 Surface_Free(surface=0x1)
frame 9 #1 Canvas_Free(canvas=0x1234)
frame 9 #2 Core_Release()
frame 9 end: Core_Release
LISTING
)

told 0 --dump made/listed.orvocap && same "--dump of every record kind" \
  "capture: made/listed.orvocap (format version 1, 8-byte words)
$listing"
told 0 --dump made/listed_4.orvocap && same "--dump of the same calls in 4-byte words" \
  "capture: made/listed_4.orvocap (format version 1, 4-byte words)
$listing"

# The listing's lines of the frames F... (and the header).
lines_of() {
  printf 'capture: made/listed.orvocap (format version 1, 8-byte words)\n'
  local pattern
  pattern=$(printf '^frame %s |' "$@")
  printf '%s\n' "$listing" | grep -E "${pattern%|}"
}
told 0 --dump --first 8 made/listed.orvocap && same "--dump --first 8" "$(lines_of 8 9)"
told 0 --dump --first 7 --last 8 made/listed.orvocap && same "--dump --first 7 --last 8" \
  "$(lines_of 7 8)"
told 0 --dump --frame 9 --frame 7 made/listed.orvocap && same "--dump --frame 9 --frame 7" \
  "$(lines_of 7 9)"
told 0 --dump --frame mark:1 made/listed.orvocap && same "--dump --frame mark:1" "$(lines_of 7)"
told 2 --dump --frame mark:2 made/listed.orvocap &&
  said_too "--dump --frame mark:2 names a bookmark the capture lacks" "has no bookmark 2"

told 0 --dump-payloads --frame 7 made/listed.orvocap &&
  if grep -A1 -F 'Asset_Load(name="hero.png")' told.txt | grep -qx '  00000000 89504e4700' &&
     grep -A1 -F 'Batch_Close(count=1)' told.txt |
       grep -qx '  00000000 00002042000000000000003fff0000ff0000803e0000403f0000404200000000' &&
     [ "$(grep -c '^  0000' told.txt)" -eq 5 ]; then
    echo "PASS --dump-payloads gives the asset, the source and the vertices in hex"
  else
    fail "--dump-payloads: $(grep -A1 'Asset_Load\|Surface_Load\|Batch_Close' told.txt)"
  fi

told 5 --dump made/frames_cut_in_a_frame.orvocap &&
  if [ "$(tail -1 told.txt)" = "stops: is cut short: it ends inside the record at byte 712" ] &&
     [ "$(grep -c ' mark ' told.txt)" -eq 3 ]; then
    echo "PASS --dump of a capture cut short lists its whole records and says where it stops"
  else
    fail "--dump of a cut capture: $(tail -3 told.txt)"
  fi
told 3 --dump made/listed_faulty.orvocap &&
  if [ "$(tail -2 told.txt)" = "frame 7 #13 Frame_Begin(canvas=0x0) = true
stops: has a faulty record of Frame_Clear at byte 811 (its 3 bytes do not hold its values)" ]; then
    said_too "--dump of a faulty record stops there with its reason" \
      "listed_faulty.orvocap has a faulty record of Frame_Clear at byte 811"
  else
    fail "--dump of a faulty record: $(tail -2 told.txt)"
  fi
told 3 --dump made/listed_faulty_run.orvocap &&
  if [ "$(grep -c '#[0-9]* Draw_Quad' told.txt)" -eq 1 ] && [ "$(tail -1 told.txt)" = \
       "stops: has a faulty record of Draw_Quad at byte 106 (its 96 bytes do not hold its values)" ]; then
    echo "PASS --dump of a faulty draw run lists the calls before the fault"
  else
    fail "--dump of a faulty draw run: $(tail -2 told.txt)"
  fi
told 0 --dump made/told_faulty_note.orvocap &&
  if grep -qx 'frame 2 log: a faulty record at byte 1002 (its 11 bytes do not hold its values)' \
       told.txt && [ "$(tail -1 told.txt)" = "frame 5 end: Core_Release" ]; then
    echo "PASS --dump says a faulty log record and goes on"
  else
    fail "--dump of a faulty log record: $(grep -i faulty told.txt)"
  fi
printf 'no capture at all' >made/not_a_capture.orvocap
told 3 --dump made/not_a_capture.orvocap && said_too "--dump of a file that is no capture" \
  "is no capture file"

told 0 --diff made/listed.orvocap made/listed.orvocap &&
  same "--diff of a capture with itself" "the same: 2 frames, call for call"
told 0 --diff made/listed_4.orvocap made/listed.orvocap &&
  same "--diff of 4-byte and 8-byte words of the same calls" "the same: 2 frames, call for call"
told 0 --diff made/frames.orvocap made/told.orvocap &&
  same "--diff leaves out the machine, the log, the bookmarks and the marks' times" \
    "the same: 5 frames, call for call"
told 4 --diff made/listed.orvocap made/listed_changed.orvocap &&
  same "--diff names the argument that differs" "first difference: frame 7
  made/listed.orvocap: frame 7 #14 Frame_Clear(colour=0x00102030)
  made/listed_changed.orvocap: frame 7 #14 Frame_Clear(colour=0x00102031)
frames that differ: 1 of 2: 7"
told 4 --diff made/listed.orvocap made/listed_extra.orvocap &&
  same "--diff of a capture with a frame more" "first difference: frame 9
  made/listed.orvocap: frame 9 #0 Surface_Free(surface=0x1)
  made/listed_extra.orvocap: frame 9 engine State_GetValue(id=STATE_WIDTH) = 160
frames that differ: 1 of 3: 9"
told 4 --diff made/frames.orvocap made/frames_cut_in_a_frame.orvocap &&
  same "--diff with a capture cut short: the difference comes first" "first difference: frame 3
  made/frames.orvocap: frame 3 #1 Frame_Clear(colour=0x00C0C020)
  made/frames_cut_in_a_frame.orvocap: (nothing: its records end here)
frames that differ: 2 of 5: 3, 4
the records after the last frame differ" &&
  said_too "--diff says where a capture is cut" "frames_cut_in_a_frame.orvocap is cut short"
told 3 --diff made/listed_faulty.orvocap made/listed.orvocap &&
  said_too "--diff of a faulty capture" "listed_faulty.orvocap has a faulty record"

# The demo with fixed frames, captured through the release and the debug
# build: their logs differ, their calls do not. Each writes its assets into a
# folder of its own, not beside the demo, where other tests' demos write theirs.
for build in release debug; do
  file=$renderer
  [ "$build" = debug ] && file=$same_renderer
  ORVO_CAPTURE_RENDERER="$file" ORVO_CAPTURE_FILE="demo_$build.orvocap" \
    run "$demo" --frames 12 --sprites 100 --plugin "$capture" --assets "assets_$build" \
    >demo_$build.txt 2>&1 ||
    { fail "the demo did not run through the capture: $(cat demo_$build.txt)"; }
done
told 0 --diff demo_release.orvocap demo_debug.orvocap &&
  same "--diff of the demo through the release and the debug build" \
    "the same: 12 frames, call for call"

if [ -n "$other_replay" ] && [ -x "$other_replay" ]; then
  run "$replay" --dump demo_release.orvocap 2>/dev/null | tr -d '\r' >dump_here.txt
  timeout --kill-after=10 120 "$other_replay" --dump demo_release.orvocap </dev/null \
    >dump_other.txt 2>/dev/null
  if [ -s dump_here.txt ] && cmp -s dump_here.txt dump_other.txt; then
    echo "PASS the other system's replayer lists the demo's capture alike ($(wc -l <dump_here.txt) lines)"
  else
    fail "the other system's replayer lists the demo's capture otherwise: $(diff dump_here.txt dump_other.txt | head -5)"
  fi
fi

# --png and --compare over a range.
told 0 --plugin "$renderer" --quiet --png pictures_range --first 1 --last 3 made/frames.orvocap &&
  if [ "$(ls pictures_range | tr '\n' ' ')" = "frame_1.png frame_2.png frame_3.png " ]; then
    for frame in 1 2 3; do
      run "$check" "made/frames_$frame.png" "pictures_range/frame_$frame.png" >check.txt 2>&1 ||
        fail "--png --first 1 --last 3: frame $frame: $(cat check.txt)"
    done
    echo "PASS --png --first 1 --last 3 writes frames 1 to 3"
  else
    fail "--png --first 1 --last 3 wrote $(ls pictures_range)"
  fi
told 0 --plugin "$renderer" --compare "$same_renderer" --quiet --png compared_range --first 2 \
    --last 4 made/frames.orvocap &&
  if [ "$(grep -c '^frame [234]: 0 of 19200 pixels differ' told.txt)" -eq 3 ] &&
     ! grep -q "first frame" told.txt; then
    echo "PASS --compare --first 2 --last 4 compares each frame of the range"
  else
    fail "--compare over a range: $(cat told.txt)"
  fi
if [ -n "$blank_renderer" ]; then
  told 4 --plugin "$renderer" --compare "$blank_renderer" --quiet --png blank_range --first 1 \
      --last 3 made/frames.orvocap &&
    if [ "$(tail -1 told.txt)" = "first frame whose pixels differ: 1" ]; then
      echo "PASS --compare over a range names the first frame whose pixels differ"
    else
      fail "--compare with a renderer that draws nothing: $(cat told.txt)"
    fi
fi
[ "$failures" -eq 0 ]
