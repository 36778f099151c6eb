#!/usr/bin/env bash
# Compares the program's whole frames with an earlier revision's, side by side: builds the
# program of the given revision (its files taken with git archive into a scratch folder under
# build-tests/, which nothing commits) and of the current tree, both as bench/fps.sh builds it
# (Release), and runs the two in turn under SDL's dummy video driver, for several rounds of a
# few seconds each, the earlier one first in every other round. Prints each round's two rates
# and the ratio of the current one to the earlier one, then each program's median rate and
# the median of the rounds' ratios. Program arguments are passed to both (default: the
# 640 x 480 default run).
#
# Usage: bench/fps_compare.sh REVISION [program arguments...]
# Environment: SPRINGS_FPS_ROUNDS (default 6 here), SPRINGS_FPS_SECONDS (default 3),
#              SPRINGS_FPS_CPU or SPRINGS_BENCH_CPU (a core to pin both programs to with
#              taskset; default none), SPRINGS_JOBS and SPRINGS_BUILD_PREFIX (as for
#              scripts/test.sh).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
[ $# -ge 1 ] || usage_error "Usage: $0 REVISION [program arguments...]"
revision=$(git -C "$root" rev-parse --verify --quiet "$1^{commit}") ||
  usage_error "Usage: $0 REVISION [program arguments...] ($1 is no commit)"
shift
"$root/scripts/deps.sh" test
: "${SPRINGS_FPS_ROUNDS:=6}"
source "$root/bench/fps_lib.sh"

configure=(-DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=OFF -DSPRINGS_BENCHMARKS=ON)
build="${builds}build-bench"
cmake -S "$root" -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target springs >/dev/null

# The earlier revision's files and build, kept for the next comparison with the same revision.
scratch="$test_builds/fps-compare-${revision:0:12}"
if ! [ -e "$scratch/source/.complete" ]; then
  rm -rf "$scratch"
  mkdir -p "$scratch/source"
  git -C "$root" archive "$revision" | tar -x -C "$scratch/source"
  touch "$scratch/source/.complete"
fi
cmake -S "$scratch/source" -B "$scratch/build" "${configure[@]}" >/dev/null
cmake --build "$scratch/build" -j "$jobs" --target springs >/dev/null

rundir=$(mktemp -d)
trap 'rm -rf "$rundir"' EXIT
cp "$root/assets/icon.bmp" "$rundir/icon.bmp"

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds of $seconds s;" \
  "arguments: ${*:-(none)}${pin:+; run under: $pin}"
olds="" news="" ratios=""
export SDL_VIDEODRIVER=dummy
for round in $(seq "$rounds"); do
  # The order turns every round, so that a drift in the machine's load favours neither.
  if [ $((round % 2)) -eq 1 ]; then
    old=$(measure "$scratch/build/springs" "$@")
    new=$(measure "$build/springs" "$@")
  else
    new=$(measure "$build/springs" "$@")
    old=$(measure "$scratch/build/springs" "$@")
  fi
  r=$(ratio "$new" "$old")
  echo "round $round: ${revision:0:7} $old fps, current tree $new fps, ratio $r"
  olds+="$old"$'\n'
  news+="$new"$'\n'
  ratios+="$r"$'\n'
done
printf '%-14s %12s\n' program "median fps"
printf '%-14s %12.2f\n' "${revision:0:7}" "$(printf '%s' "$olds" | median)"
printf '%-14s %12.2f\n' "current tree" "$(printf '%s' "$news" | median)"
printf 'current / %s: %.3f (median of the rounds'"'"' ratios)\n' "${revision:0:7}" \
  "$(printf '%s' "$ratios" | median)"
