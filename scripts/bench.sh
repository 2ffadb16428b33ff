#!/usr/bin/env bash
# Runs the drawing benchmarks on the native build, on a private Xvfb when
# there is no display. Flags pass through to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib/xvfb.sh
ensure_display
cmake --preset native >/dev/null
cmake --build --preset native --target draw_bench
exec build/native/bench/draw_bench "$@"
