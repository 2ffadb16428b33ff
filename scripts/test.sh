#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the native variants and
# the 32-bit Windows files, starts a private Xvfb (when there is no display)
# and a private Wine prefix, and runs CTest in each build.
#
#   scripts/test.sh              everything
#   scripts/test.sh native win32 only these presets
#
# Ends with one line "Total: N passed, N failed"; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
[ "${#presets[@]}" -gt 0 ] || presets=(native native-asan native-soil win32 fuzz)

bash scripts/setup.sh

source scripts/lib/xvfb.sh
ensure_display
source scripts/lib/wine_prefix.sh
prepare_wine_prefix "$PWD/build/wine-prefix"

jobs=$(nproc)
for preset in "${presets[@]}"; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

passed=0
failed=0
status=0
for preset in "${presets[@]}"; do
  echo "== test: $preset"
  log="build/ctest-$preset.log"
  if ! ctest --preset "$preset" -j "$jobs" --timeout 600 2>&1 | tee "$log"; then status=1; fi
  # "100% tests passed, 0 tests failed out of 42"
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$summary" ]; then
    echo "no test summary for $preset" >&2
    status=1
    continue
  fi
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done

echo "Total: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && exit "$status"
exit 1
