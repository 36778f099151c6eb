#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its committed seed corpus for a
# bounded time, all at once; fails on any finding. SPRINGS_FUZZ_SECONDS sets the time per target
# (default 60). New inputs the fuzzers find stay in the build folder (build-tests/fuzz/), never
# in fuzz/corpus/.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
cd "$root"
scripts/deps.sh fuzz

dir="$test_builds/fuzz"
seconds=${SPRINGS_FUZZ_SECONDS:-60}
targets=(fuzz_sprite fuzz_options fuzz_frame)

cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSPRINGS_FUZZ=ON -DSPRINGS_TESTS=OFF -DSPRINGS_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"

# A request SDL cannot have returns null, as the C library's allocator would, rather than
# stopping the run: SDL checks for it.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
# SDL 3's own buffers, which it keeps past SDL_Quit, are no leak of the program's (the soak's
# suppressions, tests/faults/lsan.supp, say why).
export LSAN_OPTIONS="suppressions=$root/tests/faults/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1
rm -rf "$dir/fuzz-runs"
mkdir -p "$dir/fuzz-runs"
pids=()
for t in "${targets[@]}"; do
  work="$dir/fuzz-runs/$t"
  mkdir -p "$work/corpus" "$work/findings"
  "$dir/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" "fuzz/corpus/${t#fuzz_}" \
    >"$work/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  work="$dir/fuzz-runs/$t"
  if wait "${pids[$i]}"; then
    runs=$(awk '/^stat::number_of_executed_units/ { print $2 }' "$work/log")
    echo "$t: $runs executions, no finding"
  else
    echo "$t: FINDING (log: $work/log)"
    tail -n 60 "$work/log"
    ls "$work/findings"
    failed=1
  fi
done
exit $failed
