#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same tests in a sanitizer build, and the
# lattice's exactness tests in builds with other optimisation flags.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

# SPRINGS_BUILD_PREFIX puts the build folders elsewhere (for instance /tmp/mine/), so that two
# runs can share a work tree.
prefix=${SPRINGS_BUILD_PREFIX:-}
jobs=$(nproc)
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

echo "== Release build"
configure_and_build "${prefix}build" -DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=ON
run_ctest "${prefix}build"

echo "== Sanitizer build (address, undefined)"
configure_and_build "${prefix}build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DSPRINGS_SANITIZE=ON -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=OFF
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "${prefix}build-sanitize"

# A packager may build with any optimisation flags; the lattice must not change by a bit.
for flags in "-O0" "-O3 -march=native"; do
  dir="${prefix}build-flags-$(echo "$flags" | tr -c 'a-zA-Z0-9\n' '_')"
  echo "== Exactness with CXXFLAGS=$flags"
  configure_and_build "$dir" -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=$flags" -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=OFF
  run_ctest "$dir" -L exact
done

# Fuzzing, for a bounded time, from the committed corpora.
if [ -x scripts/fuzz.sh ]; then
  echo "== Fuzzing"
  scripts/fuzz.sh
fi
