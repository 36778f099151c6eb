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
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" test

rounds=${SPRINGS_FPS_ROUNDS:-5}
pin=""
[ -n "${SPRINGS_FPS_CPU:-}" ] && pin="taskset -c $SPRINGS_FPS_CPU"
# Where the program's memory lands moves its rates by up to a tenth from one run to the next,
# so the runs keep the address space's layout fixed where the system allows it.
setarch -R true 2>/dev/null && pin="$pin setarch -R"
seconds=${SPRINGS_FPS_SECONDS:-3}
build="${SPRINGS_BUILD_PREFIX:-$root/}build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=OFF -DSPRINGS_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target springs display_floor >/dev/null

rundir=$(mktemp -d)
cp "$root/assets/icon.bmp" "$rundir/icon.bmp"
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$rundir"
}
trap cleanup EXIT

# Runs one program for the given seconds, ends it with SIGTERM (a quit event to SDL) and prints
# the frame rate it reported.
measure() {
  local program=$1
  shift
  (cd "$rundir" && exec $pin "$build/$program" "$@" >"$rundir/out.txt" 2>&1) &
  local pid=$!
  sleep "$seconds"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || { echo "$program failed:" >&2; cat "$rundir/out.txt" >&2; return 1; }
  sed -n 's/^\([0-9.]*\) frames per second$/\1/p' "$rundir/out.txt"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'
}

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
      demo=$(measure springs "$@")
      floor=$(measure display_floor "$@")
      blits=$(measure display_floor --blits "$@")
      ;;
    2)
      floor=$(measure display_floor "$@")
      blits=$(measure display_floor --blits "$@")
      demo=$(measure springs "$@")
      ;;
    0)
      blits=$(measure display_floor --blits "$@")
      demo=$(measure springs "$@")
      floor=$(measure display_floor "$@")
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

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display SDL_VIDEODRIVER=x11 compare x11 "$@"
