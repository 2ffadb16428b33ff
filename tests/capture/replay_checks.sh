# Sourced by the replayer's text checks (replay_info.sh, replay_dump.sh,
# replay_steps.sh), after run_program.sh: a failure count and the three
# steps each check is made of. `replay` names the replayer; `told_options`
# (an array, empty unless the script sets it) goes before each call's own
# options.
failures=0
told_options=()

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# told STATUS OPTION... : the replayer's standard output in told.txt (line
# ends as on Linux) and its standard error in said.txt; false (and a
# failure) for another status than STATUS.
told() {
  local expected="$1"
  shift
  run "$replay" "${told_options[@]}" "$@" 2>said.txt | tr -d '\r' >told.txt
  local status=${PIPESTATUS[0]}
  if [ "$status" -ne "$expected" ]; then
    fail "$*: status $status (not $expected): $(cat said.txt)"
    return 1
  fi
}

# same NAME EXPECTED: told.txt is EXPECTED, line for line.
same() {
  if diff -u <(printf '%s\n' "$2") told.txt >diff.txt; then
    echo "PASS $1"
  else
    fail "$1:"
    cat diff.txt
  fi
}
