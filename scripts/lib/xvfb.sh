# Sourced by the scripts: starts a private Xvfb when there is no display.
#   ensure_display   sets DISPLAY, starting Xvfb on a free number if needed;
#                    the Xvfb is stopped when the calling shell exits.
#   ORVO_XVFB_LOG    where the server's own messages go (else nowhere).

# A start takes well under a second on a quiet machine and more on a busy
# one; thirty seconds is a hang.
ORVO_XVFB_START_TRIES=300  # of 0.1 s

start_private_xvfb() {
  local number_file tries
  number_file=$(mktemp) || return 1
  # Xvfb picks the free display number itself and writes it once it takes
  # connections, so scripts starting at the same moment cannot pick the same
  # number. Without -noreset it resets whenever its last client leaves, and
  # a test connecting at that moment is refused.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$number_file" </dev/null >"${ORVO_XVFB_LOG:-/dev/null}" 2>&1 &
  ORVO_XVFB_PID=$!
  for tries in $(seq 1 "$ORVO_XVFB_START_TRIES"); do
    if [ -s "$number_file" ]; then
      export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
      rm -f "$number_file"
      trap 'kill "$ORVO_XVFB_PID" 2>/dev/null' EXIT
      return 0
    fi
    kill -0 "$ORVO_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill "$ORVO_XVFB_PID" 2>/dev/null
  rm -f "$number_file"
  echo "cannot start Xvfb" >&2
  return 1
}

ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  if [ -n "${DISPLAY:-}" ] && ! command -v xdpyinfo >/dev/null; then return 0; fi
  start_private_xvfb
}
