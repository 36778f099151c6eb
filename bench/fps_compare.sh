#!/usr/bin/env bash
# Compares the program's frame rate with an earlier revision's: builds the program of the given
# revision (in a temporary git worktree) and of the current tree, both as bench/fps.sh builds
# it (Release), and runs the two in turn under SDL's dummy video driver, for several rounds of a
# few seconds each, the earlier one first in every other round. Prints each program's median
# rate and the median of the rounds' ratios of the current one to the earlier one. Program
# arguments are passed to both (default: the 640 x 480 default run).
#
# Usage: bench/fps_compare.sh REVISION [program arguments...]
# Environment: as for bench/fps.sh (SPRINGS_FPS_ROUNDS, SPRINGS_FPS_SECONDS, SPRINGS_FPS_CPU,
#              SPRINGS_BUILD_PREFIX).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
if [ $# -lt 1 ]; then
  echo "Usage: $0 REVISION [program arguments...]" >&2
  exit 2
fi
revision=$(git -C "$root" rev-parse --verify "$1^{commit}")
shift
"$root/scripts/deps.sh" test
source "$root/bench/fps_lib.sh"

configure=(-DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=OFF -DSPRINGS_BENCHMARKS=ON)
build="${builds}build-bench"
cmake -S "$root" -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target springs >/dev/null

work=$(mktemp -d)
rundir="$work/run"
mkdir "$rundir"
cp "$root/assets/icon.bmp" "$rundir/icon.bmp"
cleanup() {
  git -C "$root" worktree remove --force "$work/source" 2>/dev/null || true
  rm -rf "$work"
  git -C "$root" worktree prune
}
trap cleanup EXIT
git -C "$root" worktree add --detach "$work/source" "$revision" >/dev/null 2>&1
cmake -S "$work/source" -B "$work/build" "${configure[@]}" >/dev/null
cmake --build "$work/build" -j "$jobs" --target springs >/dev/null

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds of $seconds s;" \
  "arguments: ${*:-(none)}${pin:+; run under: $pin}"
olds="" news="" ratios=""
export SDL_VIDEODRIVER=dummy
for round in $(seq "$rounds"); do
  # The order turns every round, so that a drift in the machine's load favours neither.
  if [ $((round % 2)) -eq 1 ]; then
    old=$(measure "$work/build/springs" "$@")
    new=$(measure "$build/springs" "$@")
  else
    new=$(measure "$build/springs" "$@")
    old=$(measure "$work/build/springs" "$@")
  fi
  echo "round $round: ${revision:0:7} $old fps, current tree $new fps"
  olds+="$old"$'\n'
  news+="$new"$'\n'
  ratios+="$(ratio "$new" "$old")"$'\n'
done
printf '%-14s %12s\n' program "median fps"
printf '%-14s %12.2f\n' "${revision:0:7}" "$(printf '%s' "$olds" | median)"
printf '%-14s %12.2f\n' "current tree" "$(printf '%s' "$news" | median)"
printf 'current / %s: %.3f (median of the rounds'"'"' ratios)\n' "${revision:0:7}" \
  "$(printf '%s' "$ratios" | median)"
