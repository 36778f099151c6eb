# The frame-rate measurement that bench/fps.sh and bench/fps_compare.sh share; sourced by both,
# which use the variables it sets and set the rundir it reads.
# shellcheck shell=bash disable=SC2034,SC2154
# Sets pin (how the programs are started: pinned with taskset to SPRINGS_FPS_CPU, or else to
# SPRINGS_BENCH_CPU as bench/run.sh is, if either is set, and with the address space's layout
# fixed), seconds (SPRINGS_FPS_SECONDS, default 3) and rounds
# (SPRINGS_FPS_ROUNDS, default 5). measure needs rundir: a folder that holds icon.bmp.

rounds=${SPRINGS_FPS_ROUNDS:-5}
seconds=${SPRINGS_FPS_SECONDS:-3}
pin=""
cpu=${SPRINGS_FPS_CPU:-${SPRINGS_BENCH_CPU:-}}
[ -n "$cpu" ] && pin="taskset -c $cpu"
# Where the program's memory lands moves its rates by up to a tenth from one run to the next,
# so the runs keep the address space's layout fixed where the system allows it.
setarch -R true 2>/dev/null && pin="$pin setarch -R"

# Runs one program (a path, then its arguments) in rundir for the given seconds, ends it with
# SIGTERM (a quit event to SDL) and prints the frame rate it reported.
measure() {
  local program=$1
  shift
  (cd "$rundir" && exec $pin "$program" "$@" >"$rundir/out.txt" 2>&1) &
  local pid=$!
  sleep "$seconds"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || { echo "$program failed:" >&2; cat "$rundir/out.txt" >&2; return 1; }
  sed -n 's/^\([0-9.]*\) frames per second$/\1/p' "$rundir/out.txt"
}

# The median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'
}
