#!/usr/bin/env bash
# Runs the Windows demo under Wine for a fixed frame, then checks its
# screenshot with the Windows check program, in the current folder:
#   run_windows_demo.sh WINE DEMO CHECK PLUGIN
# PLUGIN is relative to the current folder. The caller provides DISPLAY and
# a made Wine prefix (scripts/lib/xvfb.sh, scripts/lib/wine_prefix.sh):
# without them wine would make a prefix in the home folder, or OpenGL could
# not start, so both are refused here with the reason.
set -u

# Far longer than a run needs; a run still going then is stuck.
readonly run_timeout_seconds=240

if [ "$#" -ne 4 ]; then
  echo "usage: run_windows_demo.sh WINE DEMO CHECK PLUGIN" >&2
  exit 2
fi
wine="$1" demo="$2" check="$3" plugin="$4"

if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "run_windows_demo: WINEPREFIX does not name a made Wine prefix (got '${WINEPREFIX:-}')" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "run_windows_demo: DISPLAY is not set; OpenGL under Wine needs an X server" >&2
  exit 1
fi

rm -rf screenshot.png assets
# The run the check is made for: kTestFrames and kTestSprites of
# screenshot_probes.h. Relative paths: Wine takes them as they are, whatever
# drive the folder is on.
# Wine's server kills (SIGKILL, 137) a process whose Unix side has not exited
# within a second of its last thread's end, which the native OpenGL
# driver's exit handlers can outlast on a busy machine: a demo killed after
# it wrote its screenshot has done its run, and the check judges that.
readonly killed_by_wine_status=137
timeout --kill-after=10 "$run_timeout_seconds" "$wine" "$demo" --frames 3 --sprites 400 \
  --plugin "$plugin" --screenshot screenshot.png --assets assets </dev/null
status=$?
if [ "$status" -eq "$killed_by_wine_status" ] && [ -s screenshot.png ]; then
  echo "run_windows_demo: Wine killed the demo as it exited, after it wrote its screenshot" >&2
elif [ "$status" -ne 0 ]; then
  exit 1
fi
timeout --kill-after=10 "$run_timeout_seconds" "$wine" "$check" screenshot.png </dev/null
