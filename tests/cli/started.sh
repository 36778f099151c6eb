# Sourced by the tests that ask the program to quit with SIGTERM: the signal is sent once the
# program is up. The program writes out its start-up report once its screen and sprite are
# ready, by which time SDL turns SIGTERM into a quit event; a signal sent before that would end
# it at once, with status 143, and a fixed wait is too short on a loaded machine.
# shellcheck shell=bash

# Waits until the start-up report is in FILE or the program PID has ended, for at most LIMIT
# seconds (default 60); returns 1 if neither came. FILE must hold no earlier run's report.
wait_for_start() {  # PID FILE [LIMIT]
  local pid=$1 file=$2 i
  for ((i = 0; i < ${3:-60} * 20; i++)); do
    grep -aq 'Sprite is in' "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  return 1
}

# Starts COMMAND in the background, its standard output in OUT and its standard error in ERR,
# sets pid to it, and waits for it as wait_for_start does. OUT is removed first: the
# redirection empties it only once the new process runs, so the wait could find an earlier
# run's report, and a signal sent to the process before it has become the program ends a copy
# of the test's own shell, which runs the test's exit trap.
start_and_wait() {  # OUT ERR COMMAND [ARGS...]
  local out=$1 err=$2
  shift 2
  rm -f "$out"
  "$@" >"$out" 2>"$err" &
  pid=$!
  wait_for_start "$pid" "$out"
}
