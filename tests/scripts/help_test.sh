#!/usr/bin/env bash
# Every script of scripts/ answers --help (and -h) with its usage on
# standard output and exit 0, and a command line it refuses with its usage
# on standard error and exit 2, building, installing and starting nothing.
#   help_test.sh SOURCE_FOLDER
#
# Each script runs from a copy of scripts/ alone in a scratch folder: there
# it finds no presets, so a script that went on to build would fail, and any
# file it made beside the copy (a build folder, a log) shows.
set -u

source_folder="${1:?usage: help_test.sh SOURCE_FOLDER}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$source_folder/scripts" "$scratch/scripts"

# script | arguments | exit status | stream with the usage
readonly cases=(
  "test.sh|--help|0|out"
  "test.sh|-h|0|out"
  "test.sh|native --help|0|out"
  "test.sh|no-such-preset|2|err"
  "bench.sh|--help|0|out"
  "bench.sh|--windows --help|0|out"
  "package.sh|--help|0|out"
  "package.sh|-j 2 --help|0|out"
  "package.sh|-j|2|err"
  "package.sh|--jobs many|2|err"
  "package.sh|-j 0|2|err"
  "package.sh|--no-such-option|2|err"
  "setup.sh|--help|0|out"
  "setup.sh|-h|0|out"
  "demo.sh|--help|0|out"
  "demo.sh|--windows --frames 3 --help|0|out"
  "soak.sh|--help|0|out"
)

failures=0
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

for case in "${cases[@]}"; do
  IFS='|' read -r script arguments expected stream <<<"$case"
  # shellcheck disable=SC2086  # the arguments are words
  bash "$scratch/scripts/$script" $arguments >"$scratch/out" 2>"$scratch/err" </dev/null
  status=$?
  what="scripts/$script $arguments"
  [ "$status" -eq "$expected" ] || fail "$what: exit $status, not $expected"
  if ! grep -q "^usage: scripts/$script" "$scratch/$stream"; then
    fail "$what: no usage line on std$stream"
  fi
  if [ "$stream" = out ] && [ -s "$scratch/err" ]; then
    fail "$what: wrote to stderr: $(head -n 3 "$scratch/err")"
  fi
  made=$(cd "$scratch" && ls -A | grep -vxE 'scripts|out|err')
  [ -z "$made" ] || fail "$what: made $made"
  if ! diff -r -q "$source_folder/scripts" "$scratch/scripts" >/dev/null; then
    fail "$what: changed the scripts' folder"
  fi
done

[ "$failures" -eq 0 ] && echo "every script answered its help and built nothing"
[ "$failures" -eq 0 ]
