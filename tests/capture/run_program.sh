# Sourced by the capture's test scripts: `run PROGRAM ARG...` runs a
# program natively or under Wine, as `runner` says ("native", or the Wine
# program), with no input and within `run_timeout_seconds` (default 120).
#
# Wine's server kills (SIGKILL, 137) a process whose Unix side has not
# exited within a second of its last thread's end, which the OpenGL
# driver's exit handlers can outlast on a busy machine: such a run is made
# again, up to twice, said on standard error when `run_retry_name` names the
# script. Under Wine the output of a run is held until it is known to be the
# last, so that what a killed run printed is not read as the next one's.
readonly killed_by_wine_status=137
run() {
  local seconds="${run_timeout_seconds:-120}"
  if [ "$runner" = native ]; then
    timeout --kill-after=10 "$seconds" "$@" </dev/null
    return
  fi
  local held_out held_err status attempt
  held_out=$(mktemp)
  held_err=$(mktemp)
  for attempt in 1 2 3; do
    timeout --kill-after=10 "$seconds" "$runner" "$@" </dev/null >"$held_out" 2>"$held_err"
    status=$?
    [ "$status" -eq "$killed_by_wine_status" ] && [ "$attempt" -lt 3 ] || break
    if [ -n "${run_retry_name:-}" ]; then
      echo "$run_retry_name: Wine killed $1 as it exited; running it once more" >&2
    fi
  done
  cat "$held_out"
  cat "$held_err" >&2
  rm -f "$held_out" "$held_err"
  return "$status"
}
