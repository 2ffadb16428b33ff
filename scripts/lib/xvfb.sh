# Sourced by the scripts: starts a private Xvfb when there is no display.
#   ensure_display   sets DISPLAY, starting Xvfb on a free number if needed;
#                    the Xvfb is stopped when the calling shell exits.

start_private_xvfb() {
  local number
  for number in $(seq 90 140); do
    [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ] && continue
    Xvfb ":${number}" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    ORVO_XVFB_PID=$!
    local tries
    for tries in $(seq 1 50); do
      if [ -e "/tmp/.X11-unix/X${number}" ]; then
        export DISPLAY=":${number}"
        trap 'kill "$ORVO_XVFB_PID" 2>/dev/null' EXIT
        return 0
      fi
      kill -0 "$ORVO_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$ORVO_XVFB_PID" 2>/dev/null
  done
  echo "cannot start Xvfb" >&2
  return 1
}

ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  if [ -n "${DISPLAY:-}" ] && ! command -v xdpyinfo >/dev/null; then return 0; fi
  start_private_xvfb
}
