#!/usr/bin/env bash
# Builds and runs the micro-benchmarks (bench/springs_bench.cpp), each repeated, and prints the
# median of the repetitions, then the step's cost over the 8-bit whole-screen clear's, both
# taken from this one run. Extra arguments go to the benchmark program, e.g.
# --benchmark_filter=DrawLine.
#
# Usage: bench/run.sh [benchmark arguments...]
# Environment: SPRINGS_BENCH_REPETITIONS (default 5), SPRINGS_BENCH_CPU (a core to pin the
#              benchmarks to with taskset; default none), SPRINGS_BUILD_PREFIX (as for
#              scripts/test.sh).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
"$root/scripts/deps.sh" test

build="${builds}build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=OFF -DSPRINGS_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target springs_bench >/dev/null

json=$(mktemp)
trap 'rm -f "$json"' EXIT
pin=""
[ -n "${SPRINGS_BENCH_CPU:-}" ] && pin="taskset -c $SPRINGS_BENCH_CPU"
# Where the program's memory lands moves its rates by up to a tenth from one run to the next,
# so the runs keep the address space's layout fixed where the system allows it.
setarch -R true 2>/dev/null && pin="$pin setarch -R"
# Each benchmark warms up before it is timed: without it the first of a run read slower.
$pin "$build/springs_bench" --benchmark_repetitions="${SPRINGS_BENCH_REPETITIONS:-5}" \
  --benchmark_min_warmup_time=0.2 --benchmark_display_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json "$@"

# The JSON output has one field per line: a run's "name" comes before its "real_time". The
# fastest repetition of each benchmark is the least disturbed by whatever else the machine runs.
awk '
  $1 == "\"name\":" { name = $2; gsub(/[",]/, "", name) }
  $1 == "\"real_time\":" { t = $2; sub(/,/, "", t); time[name] = t + 0 }
  function show(what, step, fill) {
    if (step && fill)
      printf "StepSprings / 8-bit whole-screen SDL_FillRect, %s: %.3f (%.0f ns / %.0f ns)\n",
        what, step / fill, step, fill
  }
  END {
    show("medians", time["BM_StepSprings_median"], time["BM_FillRect/8_median"])
    show("fastest", time["BM_StepSprings_min"], time["BM_FillRect/8_min"])
  }' "$json"
