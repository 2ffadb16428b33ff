#!/usr/bin/env bash
# What a capture of the demo tells of the machine and the log, natively or
# under Wine, in the current folder:
#   capture_story.sh --run native|WINE --demo DEMO --capture CAPTURE_PLUGIN
#                    --renderer RENDERER --replay REPLAY --version VERSION
#                    [--debug-renderer FILE] [--other-replay REPLAY]
#   1. DEMO draws FRAMES frames through CAPTURE_PLUGIN, which loads RENDERER;
#      REPLAY --info must give each machine record as the machine has it:
#      the OpenGL strings the renderer's set-up lines name, a double-buffered
#      format with a depth buffer, the system (uname natively; Windows and
#      Wine's version under Wine), the renderer file's name, version, size
#      and SHA-256, the capture's version, the time of the capture, the
#      screen; the frame count, no bookmark, the log lines' count;
#   2. REPLAY --log must give the lines the demo's engine got from the
#      renderer and the capture, at frame 0;
#   3. with --other-replay (the other system's replayer): its --info and
#      --log of the same capture are the same text;
#   4. with --debug-renderer (the Windows debug file): the demo captured
#      through it, whose reports --log gives at the frame they came in (the
#      summary at the last Core_Release, after the last frame), and a replay
#      through it writes the same reports.
# Under Wine the caller provides DISPLAY and a made prefix; paths are
# relative to the current folder.
set -u

readonly frames=12 sprites=100
readonly run_timeout_seconds=240

runner="" demo="" capture="" renderer="" replay="" version="" debug_renderer="" other_replay=""
while [ "$#" -gt 1 ]; do
  case "$1" in
    --run) runner="$2" ;;
    --demo) demo="$2" ;;
    --capture) capture="$2" ;;
    --renderer) renderer="$2" ;;
    --replay) replay="$2" ;;
    --version) version="$2" ;;
    --debug-renderer) debug_renderer="$2" ;;
    --other-replay) other_replay="$2" ;;
    *) echo "capture_story: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$runner" ] || [ -z "$demo" ] || [ -z "$capture" ] || [ -z "$renderer" ] ||
   [ -z "$replay" ] || [ -z "$version" ]; then
  echo "capture_story: --run, --demo, --capture, --renderer, --replay and --version are needed" >&2
  exit 2
fi

run_retry_name=capture_story
source "$(dirname "$0")/run_program.sh"

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
check() {
  local what="$1"
  shift
  if "$@"; then echo "PASS $what"; else fail "$what"; fi
}

# The value of an --info row of info.txt ("  NAME:  VALUE").
row() { sed -n "s/^  $1: *//p" info.txt; }
# The text of the demo's log line that begins with PREFIX.
logged() { sed -n "s/^$1//p" demo_log.txt | head -1; }

# capture_demo RENDERER FILE: the demo through the capture, its output
# (the engine's log among it) in demo_log.txt.
capture_demo() {
  rm -f "$2"
  ORVO_CAPTURE_RENDERER="$1" ORVO_CAPTURE_FILE="$2" \
    run "$demo" --frames "$frames" --sprites "$sprites" --plugin "$capture" 2>&1 |
    tr -d '\r' >demo_log.txt
  [ "${PIPESTATUS[0]}" -eq 0 ] && [ -f "$2" ] ||
    { echo "the demo did not run through the capture: $(cat demo_log.txt)" >&2; exit 1; }
}

# info REPLAY FILE, log REPLAY FILE: its --info in info.txt, its --log in log.txt.
info() { run "$1" --info "$2" | tr -d '\r' >info.txt; }
log() { run "$1" --log "$2" | tr -d '\r' >log.txt; }

# The machine's own answers, to hold the records against.
if [ "$runner" = native ]; then
  system="$(uname -s) $(uname -r) $(uname -v) $(uname -m)"
  file_version="no version"
else
  wine_version=$("$runner" --version | sed 's/^wine-//; s/ .*//')
  system_pattern="^Windows [0-9]+\.[0-9]+ build [0-9]+, under Wine $wine_version on Linux $(uname -r)\$"
  file_version="version $version.0"
fi
display=$(xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 x \2/p' | head -1)

capture_demo "$renderer" demo.orvocap
info "$replay" demo.orvocap
log "$replay" demo.orvocap
cat info.txt | grep -v "OpenGL extensions"

check "OpenGL vendor is the set-up line's" [ "$(row "OpenGL vendor")" = "$(logged "Description: ")" ]
check "OpenGL renderer is the set-up line's" \
  [ "$(row "OpenGL renderer") (hrmmm)" = "$(logged "OGL Driver: ")" ]
check "OpenGL version is the set-up line's" [ "$(row "OpenGL version")" = "$(logged "Version: ")" ]
check "OpenGL extensions: a count and the names" \
  grep -qE "^  OpenGL extensions: [1-9][0-9]*: GL_ARB_[a-z_]+ .*GL_" info.txt
check "pixel format: colour bits, a depth buffer, double-buffered" \
  grep -qE "^  pixel format: +red [1-9][0-9]*, green [1-9][0-9]*, blue [1-9][0-9]*, alpha [0-9]+, depth (1[6-9]|2[0-9]|3[0-2]), stencil [0-9]+, double-buffered$" info.txt
if [ "$runner" = native ]; then
  check "system: $system" [ "$(row system)" = "$system" ]
else
  check "system: Windows under Wine $wine_version" grep -qE "$system_pattern" <(row system)
fi
renderer_file="$(basename "$renderer"), $file_version, $(stat -c %s "$renderer") bytes, SHA-256 $(sha256sum "$renderer" | cut -d' ' -f1)"
check "renderer file: $renderer_file" [ "$(row "renderer file")" = "$renderer_file" ]
check "capture plug-in: $version" [ "$(row "capture plug-in")" = "$version" ]
captured_at=$(row "captured at")
captured_seconds=$(date -u -d "$(echo "$captured_at" | sed 's/T/ /; s/Z$//')" +%s 2>/dev/null || echo 0)
check "captured at $captured_at: this run's time" \
  [ $(($(date -u +%s) - captured_seconds)) -ge 0 -a $(($(date -u +%s) - captured_seconds)) -lt 600 ]
mode=$(logged "Mode: ")
check "screen: $mode (the display $display)" [ "$(row screen)" = "$mode (the display $display)" ]
check "frames: $frames" grep -qx "frames: $frames" info.txt
check "frame times of frames 1 to $((frames - 1))" \
  grep -qE "^frame times: frames 1 to $((frames - 1)), from the frame marks: mean [0-9.]+ ms, median [0-9.]+ ms, 99th percentile [0-9.]+ ms, worst [0-9.]+ ms \(frame [0-9]+\)$" info.txt
check "bookmarks: 0" grep -qx "bookmarks: 0" info.txt
check "log lines: as many as --log prints" grep -qx "log lines: $(wc -l <log.txt)" info.txt

expected_log="frame 0: ORVO capture: recording to demo.orvocap
frame 0: OGL Driver: $(logged "OGL Driver: ")
frame 0: Description: $(logged "Description: ")
frame 0: Version: $(logged "Version: ")
frame 0: Mode: $mode"
if [ "$(cat log.txt)" = "$expected_log" ]; then
  echo "PASS --log gives the engine's lines at frame 0"
else
  fail "--log: $(cat log.txt), not: $expected_log"
fi

if [ -n "$other_replay" ]; then
  if [ ! -x "$other_replay" ]; then
    echo "capture_story: $other_replay is not built; the other system's replayer is skipped"
  else
    cp info.txt own_info.txt
    cp log.txt own_log.txt
    runner=native info "$other_replay" demo.orvocap
    runner=native log "$other_replay" demo.orvocap
    check "the other system's replayer: the same --info" cmp -s info.txt own_info.txt
    check "the other system's replayer: the same --log" cmp -s log.txt own_log.txt
  fi
fi

if [ -n "$debug_renderer" ]; then
  capture_demo "$debug_renderer" demo_debug.orvocap
  info "$replay" demo_debug.orvocap
  log "$replay" demo_debug.orvocap
  check "the debug file's version resource says so" \
    grep -qE "^  renderer file: +$(basename "$debug_renderer"), $file_version debug build, " info.txt
  check "--log gives the debug file's summary after the last frame" \
    grep -q "^frame $frames: orvo_ogl: Core_Release: $frames frames drawn; " log.txt
  check "the demo's engine got no report" bash -c "! grep -q '^orvo_ogl: ' demo_log.txt"
  sed -n 's/^frame [0-9]*: \(orvo_ogl: .*\)/\1/p' log.txt >captured_reports.txt
  WINEDEBUG=+debugstr run "$replay" --plugin "$debug_renderer" --quiet demo_debug.orvocap 2>&1 \
    >/dev/null | tr -d '\r' | sed -n 's/.*OutputDebugStringA "\(orvo_ogl: .*\)\\n"$/\1/p' \
    >replayed_reports.txt
  if [ -s captured_reports.txt ] && cmp -s captured_reports.txt replayed_reports.txt; then
    echo "PASS a replay through the debug file writes the reports captured: $(wc -l <captured_reports.txt) lines"
  else
    fail "the reports captured and replayed differ:"
    diff captured_reports.txt replayed_reports.txt
  fi
fi
[ "$failures" -eq 0 ]
