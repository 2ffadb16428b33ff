#!/usr/bin/env bash
# orvo_replay as a user meets it with files that cannot be played, in the
# current folder: each gets exit status 3 and one line naming the file and
# the fault, within the timeout; and --help explains itself.
#   replay_refusals.sh REPLAY A_KEPT_CAPTURE
set -u
replay="$1" kept="$2"

printf 'not a capture at all\n' >text.orvocap
head -c 7 "$kept" >short_magic.orvocap
{ printf 'ORVOCAPT\002\000\000\000\010\000\000\000'; } >other_version.orvocap
head -c "$(($(stat -c %s "$kept") - 3))" "$kept" >cut_short.orvocap
: >empty.orvocap

failures=0
check() {
  local file="$1" words="$2" output status
  output=$(timeout 60 "$replay" --quiet "$file" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 3 ] || [ "$(printf '%s\n' "$output" | wc -l)" -ne 1 ] ||
     [[ "$output" != *"$file"*"$words"* ]]; then
    echo "FAIL $file: status $status, said: $output"
    failures=$((failures + 1))
  else
    echo "PASS $file: $output"
  fi
}
check text.orvocap "is no capture file"
check short_magic.orvocap "is no capture file"
check empty.orvocap "is no capture file"
check other_version.orvocap "is a capture of format version 2; this replayer reads version 1"
check cut_short.orvocap "is cut short"
check no_such_file.orvocap "cannot be opened"

help=$(timeout 60 "$replay" --help)
if [ $? -ne 0 ] || [[ "$help" != "usage: orvo_replay"*"--compare FILE"*"Exit status"* ]]; then
  echo "FAIL --help: $help"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
