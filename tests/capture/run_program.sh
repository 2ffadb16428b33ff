# Sourced by the capture's test scripts: `run PROGRAM ARG...` runs a
# program natively or under Wine, as `runner` says ("native", or the Wine
# program), with no input and within `run_timeout_seconds` (default 120).
#
# Wine's server kills (SIGKILL, 137) a process whose Unix side has not
# exited within a second of its last thread's end, which the OpenGL
# driver's exit handlers can outlast on a busy machine: such a run is made
# once more, said on standard error when `run_retry_name` names the script.
readonly killed_by_wine_status=137
run() {
  local seconds="${run_timeout_seconds:-120}"
  if [ "$runner" = native ]; then
    timeout --kill-after=10 "$seconds" "$@" </dev/null
    return
  fi
  timeout --kill-after=10 "$seconds" "$runner" "$@" </dev/null
  local status=$?
  if [ "$status" -eq "$killed_by_wine_status" ]; then
    if [ -n "${run_retry_name:-}" ]; then
      echo "$run_retry_name: Wine killed $1 as it exited; running it once more" >&2
    fi
    timeout --kill-after=10 "$seconds" "$runner" "$@" </dev/null
    status=$?
  fi
  return "$status"
}
