#!/usr/bin/env bash
# Runs a Windows test program under Wine for CTest:
#   run_under_wine.sh WINE PROGRAM ARGUMENT...
# The caller provides the environment (scripts/lib/xvfb.sh and
# scripts/lib/wine_prefix.sh): without a made prefix wine would build one in
# the home folder, and without an X server OpenGL cannot start, so both are
# refused here with a reason instead of a hang.
set -u

# Far longer than the programs need; a program still running then is stuck.
readonly program_timeout_seconds=240

wine="$1"
shift

if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "run_under_wine: WINEPREFIX does not name a made Wine prefix (got '${WINEPREFIX:-}')." >&2
  echo "  Source scripts/lib/wine_prefix.sh and call prepare_wine_prefix DIR first." >&2
  exit 1
fi
if [ "${WINEARCH:-}" != win32 ]; then
  echo "run_under_wine: WINEARCH must be win32 (got '${WINEARCH:-}'); see scripts/lib/wine_prefix.sh." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "run_under_wine: DISPLAY is not set; OpenGL under Wine needs an X server." >&2
  echo "  Source scripts/lib/xvfb.sh and call ensure_display first." >&2
  exit 1
fi
if command -v xdpyinfo >/dev/null && ! timeout 10 xdpyinfo >/dev/null 2>&1; then
  echo "run_under_wine: no X server answers on DISPLAY=$DISPLAY." >&2
  exit 1
fi

# Wine's server kills (SIGKILL) a process whose Unix side has not exited
# within a second of its last thread's end. On a busy machine the native
# OpenGL driver's exit handlers can take that long, after the program has
# printed its verdict, so a program killed then is judged by its last line:
# the closing line of a table of checks, the soak's verdict, or the demo's
# line for the screenshot it wrote (which its callers then check).
readonly killed_by_wine_status=137
readonly verdict_line='^([1-9][0-9]* passed, 0 failed|soak passed: .*|screenshot of frame [0-9]+: .*)'$'\r''?$'

output=$(mktemp) || exit 1
trap 'rm -f "$output"' EXIT
timeout --kill-after=10 "$program_timeout_seconds" "$wine" "$@" </dev/null | tee "$output"
status=${PIPESTATUS[0]}
if [ "$status" -eq 124 ]; then
  echo "run_under_wine: $1 did not finish within ${program_timeout_seconds} s." >&2
elif [ "$status" -eq "$killed_by_wine_status" ] && tail -n 1 "$output" | grep -qE "$verdict_line"; then
  echo "run_under_wine: Wine killed $1 as it exited, after its verdict above; that is its result." >&2
  status=0
fi
exit "$status"
