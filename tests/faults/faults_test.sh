#!/usr/bin/env bash
# Faults from outside the program: an icon.bmp that is no readable file, a start-up step made
# to fail by a preloaded library (FAULT_SHIM, fault_shim.cpp), and the X server going away while
# the program runs. Each must end the program within a bounded time with its message on
# standard error and a non-zero status, and leave nothing behind: no process, no shared memory
# segment it created, no file in the folder it ran in.
#
# Usage: faults_test.sh PROGRAM ICON.BMP FAULT_SHIM
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
# shellcheck source=tests/cli/started.sh
. "$(dirname "$0")/../cli/started.sh"
program=$1
icon=$2
shim=$3
limit=20  # seconds any case may take to end
# Every body's rectangle, from the lattice's side where the sources declare it.
side=$(sed -n 's/^constexpr int kGridSide = \([0-9]*\);.*$/\1/p' \
  "$(dirname "$0")/../../src/sim/spring_grid.h")
[ -n "$side" ] || { echo "no kGridSide in src/sim/spring_grid.h" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
# An unprivileged user must be able to run the program for the unreadable-file case.
cp "$program" "$work/springs"
chmod 755 "$work/springs"

failures=0
fail() {
  echo "FAIL $case_name: $*" >&2
  [ -f "$run/err.txt" ] && sed 's/^/  stderr: /' "$run/err.txt" >&2
  failures=$((failures + 1))
}

# Starts the program in $run (with any prefix command), and waits at most $limit seconds for
# it to end; sets status (124 when it had to be killed) and pid.
start_program() {
  (cd "$run" && exec "$@" >out.txt 2>err.txt) &
  pid=$!
}
wait_program() {
  local waited=0
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt $((limit * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    status=124
  else
    status=0
    wait "$pid" || status=$?
  fi
}

# What a finished run must have left: the files the case made, and no segment of its own.
check_ending() {
  local expected_status=$1 expected_message=$2
  shift 2
  if [ "$status" -eq 124 ]; then
    fail "still running after $limit s"
  elif [ "$expected_status" = nonzero ] && [ "$status" -eq 0 ]; then
    fail "status 0"
  elif [ "$expected_status" != nonzero ] && [ "$status" -ne "$expected_status" ]; then
    fail "status $status, expected $expected_status"
  elif [ "$status" -gt 128 ]; then
    fail "killed by signal $((status - 128))"
  fi
  if [ -n "$expected_message" ] && ! grep -qF -- "$expected_message" "$run/err.txt"; then
    fail "no message \"$expected_message\""
  fi
  local left
  left=$(cd "$run" && ls -A | grep -vxF -e out.txt -e err.txt "${@/#/-e}" || true)
  [ -n "$left" ] && fail "left files behind: $left"
  if ipcs -m -p 2>/dev/null | awk -v p="$pid" '$3 == p { found = 1 } END { exit !found }'; then
    fail "left a shared memory segment behind"
  fi
  if kill -0 "$pid" 2>/dev/null; then
    fail "process still there"
  fi
  echo "$case_name: status $status, $(head -c 300 "$run/err.txt" | tr "\n" " ")"
}

new_case() {
  case_name=$1
  run="$work/$case_name"
  mkdir -p "$run"
  chmod 755 "$run"
}

# --- icon.bmp that cannot be read as an image ----------------------------------------------
# Each line: case name, how icon.bmp is made (run in the case's folder), expected message.
while IFS='|' read -r name setup message; do
  new_case "$name"
  (cd "$run" && eval "$setup")
  start_program env SDL_VIDEODRIVER=dummy "$work/springs"
  wait_program
  check_ending 1 "$message" icon.bmp
  # And a reason after it, SDL's own. (For a read error SDL 1.2 and SDL 2 say "Error reading
  # from datastream"; SDL 3, which reads nothing and then finds no header, says "File is not
  # a Windows BMP file".)
  grep -qE "^Couldn't load icon\.bmp: .+" "$run/err.txt" || fail "no reason given"
done <<'EOF'
directory|mkdir icon.bmp|Couldn't load icon.bmp: Not a regular file
named_pipe|mkfifo icon.bmp|Couldn't load icon.bmp: Not a regular file
device|ln -s /dev/zero icon.bmp|Couldn't load icon.bmp: Not a regular file
dangling_link|ln -s nowhere.bmp icon.bmp|Couldn't load icon.bmp: Couldn't open icon.bmp
link_loop|ln -s icon.bmp icon.bmp|Couldn't load icon.bmp: Couldn't open icon.bmp
read_error|ln -s /proc/self/mem icon.bmp|Couldn't load icon.bmp:
EOF

# A file its reader may not open. Root reads any file whatever its mode, so as root the program
# runs as the unprivileged user nobody.
new_case unreadable
cp "$icon" "$run/icon.bmp"
chmod 000 "$run/icon.bmp"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 777 "$run"  # the sanitizers may want to write beside it
fi
start_program "${as_user[@]}" env SDL_VIDEODRIVER=dummy "$work/springs"
wait_program
check_ending 1 "Couldn't load icon.bmp: Couldn't open icon.bmp" icon.bmp

# --- A start-up step that only a fault makes fail ------------------------------------------
# The shim makes the conversion of the sprite to the display format fail, with SDL's reason or
# with none, or the loading of the sprite with none (as SDL 3 refuses some files, where the
# program must give its own), or the allocation of the rectangle list (numsprites entries): the
# program must end with the message and status below before it prints anything on standard
# output (the start-up report comes after them all).
# A run with no bodies asks for an empty list, which malloc may give as null: that is no
# failure, and the program must run normally until it is asked to quit. Each run must also
# have logged the fault, or the shim did nothing and the run proved nothing; for the list, it
# must have freed the converted sprite after the failed allocation.
#
# The shim's malloc must be found before the sanitizer runtime's (whichever comes first in the
# library list is the one every caller gets), so it is preloaded alone, ahead of the runtime;
# the runtime would refuse to start there, and verify_asan_link_order=0 lets it. That is sound
# here: the shim hands every allocation but the failed one on to the runtime's malloc (the
# next definition after its own), so all memory is still the runtime's. Preloading the runtime
# first instead would hide the shim's malloc, and the list fault would never be made.
asan_options="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
# Each line: case name, fault (rects:all for as many rectangles as the lattice has bodies),
# arguments, status, standard error (printf %b), the shim's log (lines joined with ";").
while IFS='|' read -r name fault arguments expected_status message expected_log; do
  fault=${fault/rects:all/rects:$((side * side))}
  new_case "$name"
  cp "$icon" "$run/icon.bmp"
  log="$work/$name.log"
  # shellcheck disable=SC2086  # the arguments are split on purpose
  start_program env SDL_VIDEODRIVER=dummy LD_PRELOAD="$shim" ASAN_OPTIONS="$asan_options" \
    SPRINGS_FAULT="$fault" SPRINGS_FAULT_LOG="$log" "$work/springs" $arguments
  if [ "$expected_status" -eq 0 ]; then
    wait_for_start "$pid" "$run/out.txt" "$limit" || true
    kill -TERM "$pid" 2>/dev/null || true
  fi
  wait_program
  printf '%b' "$message" >"$work/expected_err.txt"
  check_ending "$expected_status" "$(head -n 1 "$work/expected_err.txt")" icon.bmp
  cmp -s "$work/expected_err.txt" "$run/err.txt" ||
    fail "standard error is not exactly \"$message\""
  if [ "$expected_status" -eq 0 ]; then
    head -n 1 "$run/out.txt" | grep -q '^Screen is at ' || fail "no start-up report"
    tail -n 1 "$run/out.txt" | grep -Eqx '[0-9]+\.[0-9]{2} frames per second' ||
      fail "no frame-rate line at the end"
  elif [ -s "$run/out.txt" ]; then
    fail "printed on standard output: $(head -c 200 "$run/out.txt")"
  fi
  logged=$(tr '\n' ';' 2>/dev/null <"$log" || true)
  [ "$logged" = "$expected_log;" ] || fail "shim log \"$logged\", expected \"$expected_log;\""
done <<'EOF'
convert_fails|convert||1|Couldn't convert background: display format refused by the fault shim\n|conversion failed
convert_fails_silently|convert_silent||1|Couldn't convert background: SDL could not convert the image\n|conversion failed
load_fails_silently|load_silent||1|Couldn't load icon.bmp: SDL could not read the image|load failed
one_rect_fails|rects:1|1|2|Out of memory!\n|rectangle list allocation failed;converted sprite freed
rects_fail|rects:25|25|2|Out of memory!\n|rectangle list allocation failed;converted sprite freed
all_rects_fail|rects:all||2|Out of memory!\n|rectangle list allocation failed;converted sprite freed
no_rects_null|rects:0|0|0||rectangle list allocation failed;converted sprite freed
EOF

# --- The X server goes away mid-run ----------------------------------------------------------
# The program runs on its own virtual server, which is killed once the program's window is up
# and frames are running; Xlib reports the lost connection and ends the process. The server
# must not reset when the window poll below disconnects, or the program may find no server.
new_case x_server_gone
cp "$icon" "$run/icon.bmp"
start_xvfb "$work/xvfb.log" -screen 0 640x480x24 -nolisten tcp || exit 1
display=$xvfb_display
# The lost connection ends the process from inside Xlib, with SDL's and Xlib's memory still
# held; whether that memory is lost is the leak check's question, not this one's.
start_program env SDL_VIDEODRIVER=x11 DISPLAY="$display" ASAN_OPTIONS=detect_leaks=0 \
  "$work/springs"
for _ in $(seq 1 200); do
  xwininfo -display "$display" -root -children 2>/dev/null | grep -Eq '^ +[1-9][0-9]* child' &&
    break
  sleep 0.1
done
wait_for_start "$pid" "$run/out.txt" "$limit" || true
sleep 0.5  # frames on their way
if ! kill -0 "$pid" 2>/dev/null; then
  wait_program
  fail "ended before the server went away (status $status) on $display: $(xdpyinfo -display "$display" 2>&1 | head -n 2 | tr "\n" " ")"
else
  kill -TERM "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  wait_program
  # Xlib reports the lost connection in one of two words, by how its last read failed: the
  # server's end closed ("X connection to :N broken"), or the read found nothing to take yet
  # ("XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server ":N"").
  check_ending nonzero "" icon.bmp
  grep -qE -e "X connection to $display broken" -e "fatal IO error [0-9]+ .* on X server \"$display\"" \
    "$run/err.txt" || fail "no message that the X connection was lost"
  grep -q 'Screen is at' "$run/out.txt" || fail "the start-up report is missing"
fi

if [ $failures -ne 0 ]; then
  echo "$failures fault case(s) failed" >&2
  exit 1
fi
echo "all fault cases end with their message and status"
