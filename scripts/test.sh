#!/usr/bin/env bash
# usage: scripts/test.sh [PRESET...] [-- CTEST OPTION...]
#        scripts/test.sh --help
#
# Runs the tests of the presets named, or of all six: native, native-asan,
# native-tsan, native-soil, win32, fuzz. Installs what is missing and makes a
# private Wine prefix, then configures, builds and tests the presets side by
# side, each in its own build folder (none needs another's) and on its own
# private Xvfb, as many at once as the cores allow.
#
#   scripts/test.sh                              everything
#   scripts/test.sh native win32                 only these presets
#   scripts/test.sh native -- -R OnTheWindow     the tests of native whose names match
#
# Options after "--" go to each preset's ctest. Each preset's output is kept
# in build/logs/PRESET.log; the terminal gets, as each preset finishes, the
# line of result of each of its tests, its summary, and the output of
# whatever failed. Ends with one line
# "Total: N passed, N failed", where a preset that does not configure or
# build, or runs no test, counts as one failure; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/usage.sh
answer_help "$0" "$@"

# Longest first: the win32 build and its tests under Wine decide the end,
# then the fuzz preset's timed runs; the others test in seconds. (Building
# those others at a lower priority gains little on an idle machine and
# starves them on a shared one.)
readonly all_presets=(win32 fuzz native native-soil native-asan native-tsan)
readonly log_dir=build/logs
readonly wine_prefix="$PWD/build/wine-prefix"
# Beyond what any test declares for itself: a test still running then hangs.
readonly test_timeout_seconds=600
# A preset in flight for every this many cores, and two at the least. A
# preset alone leaves cores idle in its serial steps (configuring, linking,
# one long test at the end) and in the fuzzers' runs, which last a set time
# however busy the machine is: on 2 cores two at once took 404 s against
# 530 s one after another, their longest test 75 s.
readonly cores_per_preset=3
readonly least_at_once=2

jobs=$(nproc)

known_preset() {
  local preset
  for preset in "${all_presets[@]}"; do [ "$preset" = "$1" ] && return 0; done
  return 1
}

presets=()
ctest_options=()
while [ "$#" -gt 0 ]; do
  if [ "$1" = -- ]; then
    shift
    ctest_options=("$@")
    break
  fi
  if ! known_preset "$1"; then
    echo "test: unknown preset '$1' (the presets: ${all_presets[*]})" >&2
    print_usage "$0" >&2
    exit 2
  fi
  [[ " ${presets[*]} " == *" $1 "* ]] || presets+=("$1")
  shift
done
[ "${#presets[@]}" -gt 0 ] || presets=("${all_presets[@]}")

bash scripts/setup.sh
source scripts/lib/xvfb.sh
source scripts/lib/wine_prefix.sh
rm -rf "$log_dir"
mkdir -p "$log_dir"

# A first start of Wine takes a while and needs no display: it runs beside
# the builds, and the win32 tests wait for it (the prefix is locked).
if [[ " ${presets[*]} " == *" win32 "* ]]; then
  (prepare_wine_prefix "$wine_prefix") >"$log_dir/wine-prefix.log" 2>&1 &
fi

# The line of CTest's summary: "100% tests passed, 0 tests failed out of 42".
ctest_summary() {
  grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1 || true
}

# Writes "PASSED FAILED WHAT" for the preset into its .result file.
record_result() {
  echo "$2 $3 $4" >"$log_dir/$1.result"
}

# Configures, builds and tests one preset, its output into its log.
run_preset() {
  local preset="$1" log="$log_dir/$1.log" start=$SECONDS
  set +e
  exec >"$log" 2>&1
  echo "== configure: $preset"
  if ! cmake --preset "$preset"; then
    record_result "$preset" 0 1 "configure failed"
    return
  fi
  echo "== build: $preset"
  if ! cmake --build --preset "$preset" -j "$jobs"; then
    record_result "$preset" 0 1 "build failed"
    return
  fi
  local built=$((SECONDS - start))
  # Tests that read back what the X server shows run alone in their preset;
  # a window of another preset's test on the same screen could cover theirs.
  unset DISPLAY
  if ! ORVO_XVFB_LOG="$log_dir/$preset.xvfb.log" start_private_xvfb; then
    record_result "$preset" 0 1 "no X server"
    return
  fi
  local wine_server=""
  if [ "$preset" = win32 ]; then
    if prepare_wine_prefix "$wine_prefix" && start_wine_server; then
      wine_server=started
    else
      echo "test: Wine did not start in $wine_prefix; the Wine tests will say why"
    fi
  fi
  echo "== test: $preset"
  ctest --preset "$preset" -j "$jobs" --timeout "$test_timeout_seconds" --no-tests=error \
    "${ctest_options[@]}"
  local status=$? summary total bad
  # Tests that need a display skip when there is none, so an X server that
  # ended half way would leave the rest skipped and the preset green.
  local lost_display=0
  if ! kill -0 "$ORVO_XVFB_PID" 2>/dev/null; then
    echo "test: the preset's Xvfb ($DISPLAY) ended during its tests; what ran after it" \
      "skipped. Its messages: $log_dir/$preset.xvfb.log"
    lost_display=1
  fi
  # Only the prefix's own server: WINEPREFIX names it.
  if [ -n "$wine_server" ]; then wineserver -k 2>/dev/null; fi
  summary=$(ctest_summary "$log")
  if [ -z "$summary" ]; then
    record_result "$preset" 0 1 "no test ran"
    return
  fi
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  # CTest failing with every test passed is a failure of its own.
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
  record_result "$preset" $((total - bad)) $((bad + lost_display)) \
    "built in ${built} s, tested in $((SECONDS - start - built)) s"
}

# What a reader needs of a failed preset's log: for a failed build its end,
# else CTest's output without the lines of tests that passed.
show_failure() {
  local log="$log_dir/$1.log"
  if ! grep -q '^== test:' "$log"; then
    tail -n 40 "$log"
    return
  fi
  sed -n '/^== test:/,$p' "$log" |
    grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' || true
}

# Every test's line of result, in the order they ended, so the output names
# each test that ran (on which driver, under Wine or natively) and how it did.
show_results() {
  grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log_dir/$1.log" || true
}

passed=0
failed=0
report_preset() {
  local preset="$1" good bad what
  if [ -f "$log_dir/$preset.result" ]; then
    read -r good bad what <"$log_dir/$preset.result"
  else
    good=0 bad=1 what="stopped"
  fi
  passed=$((passed + good))
  failed=$((failed + bad))
  show_results "$preset"
  echo "== $preset: $good passed, $bad failed ($what; $log_dir/$preset.log)"
  if [ "$bad" -ne 0 ]; then show_failure "$preset"; fi
}

max_at_once=$((jobs / cores_per_preset))
[ "$max_at_once" -ge "$least_at_once" ] || max_at_once=$least_at_once
declare -A preset_of_pid=()
wait_for_one() {
  local pid
  wait -n -p pid "${!preset_of_pid[@]}" || true
  [ -n "${pid:-}" ] || return 0
  report_preset "${preset_of_pid[$pid]}"
  unset "preset_of_pid[$pid]"
}

echo "test: ${presets[*]}, up to $max_at_once at once on $jobs cores; logs in $log_dir"
for preset in "${presets[@]}"; do
  while [ "${#preset_of_pid[@]}" -ge "$max_at_once" ]; do wait_for_one; done
  run_preset "$preset" &
  preset_of_pid[$!]="$preset"
done
while [ "${#preset_of_pid[@]}" -gt 0 ]; do wait_for_one; done

echo "Total: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
