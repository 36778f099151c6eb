#!/usr/bin/env bash
# Measures how close the program's frame rate comes to the display path's own: runs the program,
# bench/display_floor (the same video mode and pushes, nothing drawn) and display_floor --blits
# (the same, and SDL's sprite blits on the lattice's start layout) in turn, for several rounds
# of a few seconds each, under SDL's dummy video driver and under a private virtual X server,
# and prints for each the three frame rates and the program's ratio to each floor, each the
# median of the rounds. The ratio to the floor with blits is the cost of the program's own
# work alone: the step and the lines. Arguments are passed to all three (default: the
# 640 x 480 default run).
#
# Usage: bench/fps.sh [program arguments...]
# Environment: SPRINGS_FPS_ROUNDS (default 5), SPRINGS_FPS_SECONDS (default 3),
#              SPRINGS_FPS_CPU (a core to pin the programs to with taskset; default none),
#              SPRINGS_BUILD_PREFIX (where the build folder goes, as for scripts/test.sh).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
"$root/scripts/deps.sh" test

source "$root/bench/fps_lib.sh"
build="${builds}build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=OFF -DSPRINGS_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target springs display_floor >/dev/null

rundir=$(mktemp -d)
cp "$root/assets/icon.bmp" "$rundir/icon.bmp"
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$rundir"
}
trap cleanup EXIT

# Prints one line: driver, the median rates of the program, the floor and the floor with blits,
# and the medians of the rounds' ratios of the program to each floor.
compare() {
  local label=$1
  shift
  local demo floor blits demos="" floors="" blitses="" ratios="" blit_ratios=""
  for round in $(seq "$rounds"); do
    # The order turns every round, so that a drift in the machine's load favours none.
    case $((round % 3)) in
    1)
      demo=$(measure "$build/springs" "$@")
      floor=$(measure "$build/display_floor" "$@")
      blits=$(measure "$build/display_floor" --blits "$@")
      ;;
    2)
      floor=$(measure "$build/display_floor" "$@")
      blits=$(measure "$build/display_floor" --blits "$@")
      demo=$(measure "$build/springs" "$@")
      ;;
    0)
      blits=$(measure "$build/display_floor" --blits "$@")
      demo=$(measure "$build/springs" "$@")
      floor=$(measure "$build/display_floor" "$@")
      ;;
    esac
    demos+="$demo"$'\n'
    floors+="$floor"$'\n'
    blitses+="$blits"$'\n'
    ratios+="$(ratio "$demo" "$floor")"$'\n'
    blit_ratios+="$(ratio "$demo" "$blits")"$'\n'
  done
  printf '%-8s %12.2f %12.2f %8.3f %14.2f %8.3f\n' "$label" \
    "$(printf '%s' "$demos" | median)" "$(printf '%s' "$floors" | median)" \
    "$(printf '%s' "$ratios" | median)" "$(printf '%s' "$blitses" | median)" \
    "$(printf '%s' "$blit_ratios" | median)"
}

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds of $seconds s;" \
  "arguments: ${*:-(none)}${pin:+; run under: $pin}"
printf '%-8s %12s %12s %8s %14s %8s\n' driver "program fps" "floor fps" ratio "+ blits fps" ratio

SDL_VIDEODRIVER=dummy compare dummy "$@"

start_xvfb "$rundir/xvfb.log" -screen 0 1024x768x24 -nolisten tcp || exit 1
DISPLAY=$xvfb_display SDL_VIDEODRIVER=x11 compare x11 "$@"
