#!/usr/bin/env bash
# Window sizes at, just below and just above each of the program's limits, at every depth,
# through the real program under SDL's dummy video driver. A size within the limits must start
# and run, on every SDL 1.2; a size past them must be refused before SDL is asked, with the
# reason, and status 2.
#
# Usage: sizes_test.sh PROGRAM ICON IMPLEMENTATION GROUP
# IMPLEMENTATION is classic or compat; GROUP one of the groups of the table below.
set -u
program=$1
icon=$2
implementation=$3
group=$4
# shellcheck source=tests/cli/started.sh
. "$(dirname "$0")/started.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$icon" icon.bmp
export SDL_VIDEODRIVER=dummy

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

wide="Window is too wide: more than 16383 pixels"
tall="Window is too tall: more than 16383 pixels"
narrow="Window is too narrow: less than 1 pixel wide"
short="Window is too short: less than 1 pixel tall"
depth() {
  echo "Depth is not whole bytes: $1 bits per pixel, which this video driver cannot hold"
}

# GROUP | WIDTH | HEIGHT | OTHER ARGUMENTS | EXPECTED: runs, sdl (SDL's own refusal), desktop
# (0 is the desktop's size: sdl12-compat has one under the dummy driver, the classic library
# none), or the reason of the refusal.
table="
default | 16382 | 2     |          | runs
default | 16383 | 2     |          | runs
default | 16384 | 2     |          | $wide
default | 16    | 16382 |          | runs
default | 16    | 16383 |          | runs
default | 16    | 16384 |          | $tall
default | 16383 | 16383 |          | runs
default | 1     | 1     |          | runs
default | 0     | 480   |          | desktop
default | 640   | 0     |          | desktop
default | -1    | 480   |          | $narrow
default | 640   | -1    |          | $short
default | -2147483648 | -2147483648 | | $narrow
default | 2147483647 | 2147483647 | | $wide
bpp0    | 16383 | 2     | -bpp 0   | runs
bpp0    | 16384 | 2     | -bpp 0   | $wide
bpp0    | 16    | 16383 | -bpp 0   | runs
bpp0    | 16    | 16384 | -bpp 0   | $tall
bpp8    | 16383 | 2     | -bpp 8   | runs
bpp8    | 16384 | 2     | -bpp 8   | $wide
bpp8    | 32767 | 2     | -bpp 8   | $wide
bpp8    | 70000 | 2     | -bpp 8   | $wide
bpp8    | 65536 | 65536 | -bpp 8   | $wide
bpp8    | 16    | 16383 | -bpp 8   | runs
bpp8    | 16    | 16384 | -bpp 8   | $tall
bpp8    | 16    | 32767 | -bpp 8   | $tall
bpp8    | 16    | 2147483647 | -bpp 8 | $tall
bpp8    | 16383 | 16383 | -bpp 8   | runs
bpp8    | 32767 | 32767 | -bpp 8   | $wide
bpp16   | 16383 | 2     | -bpp 16  | runs
bpp16   | 16384 | 2     | -bpp 16  | $wide
bpp16   | 16    | 16383 | -bpp 16  | runs
bpp16   | 16    | 16384 | -bpp 16  | $tall
bpp16   | 16383 | 16383 | -bpp 16  | runs
bpp24   | 16383 | 2     | -bpp 24  | runs
bpp24   | 16384 | 2     | -bpp 24  | $wide
bpp24   | 16    | 16383 | -bpp 24  | runs
bpp24   | 16    | 16384 | -bpp 24  | $tall
bpp24   | 16383 | 16383 | -bpp 24  | runs
bpp32   | 16382 | 2     | -bpp 32  | runs
bpp32   | 16383 | 2     | -bpp 32  | runs
bpp32   | 16384 | 2     | -bpp 32  | $wide
bpp32   | 40000 | 40000 | -bpp 32  | $wide
bpp32   | 16    | 16383 | -bpp 32  | runs
bpp32   | 16    | 16384 | -bpp 32  | $tall
bpp32   | 16383 | 16383 | -bpp 32  | runs
odd     | 64    | 48    | -bpp 15  | $(depth 15)
odd     | 64    | 48    | -bpp 12  | $(depth 12)
odd     | 64    | 48    | -bpp 31  | $(depth 31)
odd     | 64    | 48    | -bpp 300 | $(depth 44)
odd     | 64    | 48    | -bpp -1  | $(depth 255)
odd     | 64    | 48    | -bpp 40  | sdl
odd     | 16384 | 2     | -bpp 255 | $wide
"

# Runs the program until it ends by itself, or for at most 60 seconds.
run() {
  timeout 60 "$program" "$@" >out.txt 2>err.txt
  status=$?
}

# Runs the program, and asks it to quit with SIGTERM (which SDL turns into a quit event) as
# soon as it has started: the start-up itself is what is tested, and a large screen takes long
# to clear every frame.
run_and_quit() {
  local pid
  start_and_wait out.txt err.txt "$program" "$@" || fail "$*: no start-up report within a minute"
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  status=$?
}

rows=0
while IFS='|' read -r g w h other expected; do
  read -r g <<<"$g"  # without the blanks around it
  [ "$g" = "$group" ] || continue
  rows=$((rows + 1))
  read -r w <<<"$w"
  read -r h <<<"$h"
  read -r expected <<<"$expected"
  # shellcheck disable=SC2206
  args=(-width "$w" -height "$h" $other)
  if [ "$expected" = desktop ]; then
    if [ "$implementation" = compat ]; then
      expected=runs
    elif [ "$w" -eq 0 ]; then
      expected=$narrow
    else
      expected=$short
    fi
  fi
  echo "${args[*]}: expected $expected"
  case $expected in
  runs)
    run_and_quit "${args[@]}"
    [ "$status" -eq 0 ] || fail "${args[*]}: exit status $status, expected 0"
    grep -Eqx 'Screen is at [0-9]+ bits per pixel' <(head -n 1 out.txt) ||
      fail "${args[*]}: no start-up report: $(head -n 1 out.txt)"
    [ ! -s err.txt ] || fail "${args[*]}: standard error: $(cat err.txt)"
    ;;
  sdl)
    run "${args[@]}"
    [ "$status" -eq 2 ] || fail "${args[*]}: exit status $status, expected 2"
    grep -Eqx "Couldn't set ${w}x$h video mode: .+" err.txt ||
      fail "${args[*]}: message $(cat err.txt)"
    ! grep -Eq ': (Window is too (wide|tall|narrow|short)|Depth is not whole bytes):' err.txt ||
      fail "${args[*]}: refused before SDL was asked"
    ;;
  *)
    run "${args[@]}"
    [ "$status" -eq 2 ] || fail "${args[*]}: exit status $status, expected 2"
    [ "$(cat err.txt)" = "Couldn't set ${w}x$h video mode: $expected" ] ||
      fail "${args[*]}: message $(cat err.txt)"
    [ ! -s out.txt ] || fail "${args[*]}: standard output: $(cat out.txt)"
    ;;
  esac
done <<<"$table"

[ "$rows" -gt 0 ] || fail "no rows in group $group"
[ "$failures" -eq 0 ]
