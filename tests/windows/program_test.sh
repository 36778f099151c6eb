#!/usr/bin/env bash
# The Windows program under wine, run as a user runs it: springs.exe, SDL.dll and icon.bmp in a
# folder of their own, the program started there with its output going to files or a pipe. Its
# window, in the X server of DISPLAY, must open and show the lattice; it is closed as Windows
# closes a program's windows, by taskkill without /f (WM_CLOSE). Standard output, standard error
# and the exit status are checked as on Linux, with the line ends of Windows' text output (\r\n)
# taken as \n.
#
# Usage: program_test.sh PROGRAM SDL_DLL ICON SPRITES CASE
# SPRITES is a folder of hostile sprite images (the sprite fuzz target's corpus). The
# environment gives the WINEPREFIX to run in and the DISPLAY (scripts/windows_test.sh). One
# springs.exe runs at a time: taskkill picks it by name.
set -u
program=$1
sdl_dll=$2
icon=$3
sprites=$4
case_name=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$program" springs.exe
cp "$sdl_dll" SDL.dll
cp "$icon" icon.bmp
# shellcheck source=tests/windows/wine.sh
. "$(dirname "$0")/wine.sh"
# How the program is named in its usage line: argv[0], which wine gives as a Windows path.
windows_name=$(winepath -w "$work/springs.exe")

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Waits up to SECONDS for process PID to end; returns 1 if it is still running then.
ended_within() {  # PID SECONDS
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Waits up to SECONDS for process PID to end; sets status to its exit status, or to "hung".
wait_for() {  # PID SECONDS
  if ended_within "$1" "$2"; then
    wait "$1"
    status=$?
    return
  fi
  status=hung
  wine taskkill /f /im springs.exe >/dev/null 2>&1
  wait "$1"
}

# The program's window, once it is shown: its X window id, or nothing.
find_window() {
  xdotool search --onlyvisible --classname '^springs\.exe$' 2>/dev/null | head -n 1
}

# What the window shows: how many of its pixels are white (the springs are white lines on
# black), then a hash of the picture.
window_picture() {  # WINDOW
  timeout 2 import -window "$1" png:- 2>/dev/null |
    convert png:- -fill black +opaque white -fill white -opaque white \
      -format '%[fx:round(mean*w*h)] %#' info: 2>/dev/null
}

# Both outputs with \r\n taken as \n; their raw forms stay in *.raw.
strip_line_ends() {
  sed 's/\r$//' out.raw >out.txt
  sed 's/\r$//' err.raw >err.txt
}

# Runs the program with the given arguments until it ends by itself.
run() {
  with_wine_retry err.raw run_once "$@"
}
run_once() {
  wine springs.exe "$@" >out.raw 2>err.raw &
  wait_for $! 60
  strip_line_ends
}

# Runs the program with the given arguments, its standard output into a pipe when PIPE is 1;
# waits for its window and, when DRAWN is 1, for the lattice in it, unless the program ends
# first; then closes the window. The lattice is white lines that move: a window of wine's
# shows what the screen held at its place until the program draws, which may be white too,
# but stays still. Sets window to the window's id (empty when none was shown), lattice to 1
# when the lattice was seen (else 0), and status. The window opens before the sprite is read:
# a program that refuses its sprite ends by itself.
run_and_close() {  # PIPE DRAWN ARGUMENTS...
  with_wine_retry err.raw run_and_close_once "$@"
}
run_and_close_once() {  # PIPE DRAWN ARGUMENTS...
  local pipe=$1 drawn=$2 pid reader="" i picture previous=""
  shift 2
  window=""
  lattice=0
  if [ "$pipe" = 1 ]; then
    rm -f out.pipe
    mkfifo out.pipe
    cat out.pipe >out.raw &
    reader=$!
    wine springs.exe "$@" >out.pipe 2>err.raw &
  else
    wine springs.exe "$@" >out.raw 2>err.raw &
  fi
  pid=$!
  for ((i = 0; i < 300; i++)); do
    window=$(find_window)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$window" ] && [ "$drawn" = 1 ]; then
    for ((i = 0; i < 50; i++)); do
      # A message (standard error is unbuffered) means the program is ending by itself.
      [ -s err.raw ] && break
      picture=$(window_picture "$window")
      if [ "${picture%% *}" -gt 0 ] 2>/dev/null && [ -n "$previous" ] &&
        [ "$picture" != "$previous" ]; then
        lattice=1
        break
      fi
      previous=$picture
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  if [ -n "$window" ] && kill -0 "$pid" 2>/dev/null; then
    wine taskkill /im springs.exe >/dev/null 2>&1
    # Closed as soon as it is shown, before the program has drawn, the window has stayed open
    # under wine in a rare run (a 1 x 1 one, wine busy with another test); a person would
    # close it again. A close once the lattice is drawn must be taken the first time.
    if [ "$drawn" = 0 ] && ! ended_within "$pid" 10; then
      echo "the window stayed open after its close, 10 s on; closed once more"
      wine taskkill /im springs.exe >/dev/null 2>&1
    fi
  fi
  wait_for "$pid" 30
  [ -z "$reader" ] || wait "$reader"
  strip_line_ends
}

expect_status() {
  [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}

expect_file() {  # FILE EXPECTED-CONTENT (compared byte for byte)
  [ "$(od -c <"$1")" = "$(printf '%s' "$2" | od -c)" ] || {
    fail "$1 differs"
    echo "--- expected:"
    printf '%s' "$2"
    echo "--- got:"
    cat "$1"
    echo "---"
  }
}

# The start-up report of a system-memory screen of the given depth with a system-memory sprite,
# maybe the RLE line, then the frame-rate line; nothing on standard error.
expect_normal_run() {  # BITS
  head -n 3 out.txt >report.txt
  expect_file report.txt "Screen is at $1 bits per pixel
Screen is in system memory
Sprite is in system memory
"
  local lines
  lines=$(wc -l <out.txt)
  if [ "$lines" -eq 5 ]; then
    [ "$(sed -n 4p out.txt)" = "Sprite blit uses RLE acceleration" ] ||
      fail "unexpected report line: $(sed -n 4p out.txt)"
  else
    [ "$lines" -eq 4 ] || fail "expected 4 or 5 lines of output"
  fi
  tail -n 1 out.txt | grep -Eqx '[0-9]+\.[0-9]{2} frames per second' ||
    fail "no frame-rate line: $(tail -n 1 out.txt)"
  expect_file err.txt ""
}

# One line on standard error, starting with PREFIX, with no line break at its end.
expect_unterminated_message() {  # PREFIX
  local text
  text=$(cat err.txt; echo x)
  text=${text%x}
  [[ "$text" == "$1"?* ]] || fail "message '$text' does not start with '$1'"
  [[ "$text" != *$'\n' ]] || fail "message ends with a line break"
  expect_file out.txt ""
}

# One line on standard error matching the extended regular expression, ending in a line break.
expect_message() {  # REGEX
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "expected one line on standard error: $(cat err.txt)"
  grep -Eqx "$1" err.txt || fail "message '$(cat err.txt)' does not match '$1'"
  [ "$(tail -c 1 err.txt | od -An -c | tr -d ' ')" = '\n' ] || fail "message has no line break"
}

# WIDTH | HEIGHT | OTHER ARGUMENTS | EXPECTED: runs (a window, closed), sdl (SDL's own refusal),
# or how the program refuses it before SDL is asked: "Window is too wide: " and the limit, or
# too tall, narrow or short (the limits themselves are tested on Linux, tests/cli/sizes_test.sh).
# Windows' SDL knows the desktop's size: 0 is that.
sizes="
1     | 1     |          | runs
0     | 0     |          | runs
16383 | 2     |          | runs
16    | 16383 | -bpp 8   | runs
16384 | 2     |          | wide
21845 | 2     | -bpp 24  | wide
32768 | 2     | -bpp 8   | wide
2147483647 | 2147483647 | | wide
16    | 32768 |          | tall
-1    | 480   |          | narrow
640   | -1    |          | short
64    | 48    | -bpp 40  | sdl
"

case $case_name in
default)
  # Standard output into a pipe, as in "springs.exe | more".
  run_and_close 1 1
  [ "$lattice" = 1 ] || fail "the window did not show the lattice"
  expect_normal_run 8
  expect_status 0
  ;;
bpp16)
  run_and_close 0 1 -bpp 16
  [ "$lattice" = 1 ] || fail "the window did not show the lattice"
  expect_normal_run 16
  expect_status 0
  ;;
no_bodies)
  run_and_close 0 0 0
  [ -n "$window" ] || fail "no window was shown"
  expect_normal_run 8
  expect_status 0
  ;;
sdl_init_fails)
  SDL_VIDEODRIVER=no-such-driver run
  expect_status 1
  expect_message "Couldn't initialize SDL: .+"
  expect_file out.txt ""
  ;;
usage)
  # The usage line as the program prints it for an argument it does not know (its exact text
  # is the unit tests' matter): it names the program as wine started it, and every refusal
  # prints it alone.
  run -x
  expect_status 1
  usage=$(cat err.txt)
  [[ "$usage" == "Usage: $windows_name ["*"]" ]] || fail "'$usage' is no usage line for $windows_name"
  for args in "-nope" "-width" "-5" "-HW" "25 -height" "-bpp 8 extra"; do
    # shellcheck disable=SC2086
    run $args
    expect_status 1
    expect_file err.txt "$usage"$'\n'
    expect_file out.txt ""
  done
  # Standard error into a pipe.
  wine springs.exe -nope 2>&1 >/dev/null | sed 's/\r$//' >err.txt
  expect_file err.txt "$usage"$'\n'
  ;;
video_mode_fails)
  run -width -5
  expect_status 2
  expect_message "Couldn't set -5x480 video mode: .+"
  expect_file out.txt ""
  run -bpp 40 -width 320 -height 200
  expect_status 2
  expect_message "Couldn't set 320x200 video mode: .+"
  ;;
icon_missing)
  rm icon.bmp
  run
  expect_status 1
  expect_unterminated_message "Couldn't load icon.bmp: "
  ;;
icon_broken)
  for kind in empty text truncated directory; do
    rm -rf icon.bmp
    case $kind in
    empty) : >icon.bmp ;;
    text) echo "not an image" >icon.bmp ;;
    truncated) head -c 100 "$icon" >icon.bmp ;;
    directory) mkdir icon.bmp ;;
    esac
    echo "icon.bmp: $kind"
    run
    expect_status 1
    expect_unterminated_message "Couldn't load icon.bmp: "
  done
  ;;
sprites)
  # Every hostile image either is refused with the sprite's message and status 1, or is drawn
  # in a window that then closes as usual.
  for file in "$sprites"/*; do
    rm -rf icon.bmp
    cp "$file" icon.bmp
    name=$(basename "$file")
    run_and_close 0 1
    if [ "$lattice" = 1 ]; then
      [ "$status" = 0 ] || fail "$name: exit status $status after the window was closed"
      grep -Eqx '[0-9]+\.[0-9]{2} frames per second' <(tail -n 1 out.txt) ||
        fail "$name: no frame-rate line"
      [ ! -s err.txt ] || fail "$name: standard error: $(cat err.txt)"
      echo "$name: drawn"
    else
      [ "$status" = 1 ] || fail "$name: exit status $status without the lattice, expected 1"
      grep -Eq "^Couldn't (load icon\.bmp|convert background): ." err.txt ||
        fail "$name: message $(cat err.txt)"
      [ ! -s out.txt ] || fail "$name: standard output: $(cat out.txt)"
      echo "$name: refused: $(cat err.txt)"
    fi
  done
  ;;
sizes)
  while IFS='|' read -r w h other expected; do
    read -r w <<<"$w"
    [ -n "$w" ] || continue
    read -r h <<<"$h"
    read -r expected <<<"$expected"
    # shellcheck disable=SC2206
    args=(-width "$w" -height "$h" $other)
    echo "${args[*]}: expected $expected"
    case $expected in
    runs)
      run_and_close 0 0 "${args[@]}"
      [ -n "$window" ] || fail "${args[*]}: no window was shown"
      [ "$status" = 0 ] || fail "${args[*]}: exit status $status, expected 0"
      grep -Eqx 'Screen is at [0-9]+ bits per pixel' <(head -n 1 out.txt) ||
        fail "${args[*]}: no start-up report: $(head -n 1 out.txt)"
      [ ! -s err.txt ] || fail "${args[*]}: standard error: $(cat err.txt)"
      ;;
    sdl)
      run "${args[@]}"
      [ "$status" = 2 ] || fail "${args[*]}: exit status $status, expected 2"
      grep -Eqx "Couldn't set ${w}x$h video mode: .+" err.txt ||
        fail "${args[*]}: message $(cat err.txt)"
      ;;
    *)
      run "${args[@]}"
      [ "$status" = 2 ] || fail "${args[*]}: exit status $status, expected 2"
      expect_message "Couldn't set ${w}x$h video mode: Window is too $expected: .+"
      [ ! -s out.txt ] || fail "${args[*]}: standard output: $(cat out.txt)"
      ;;
    esac
  done <<<"$sizes"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "--- standard output:"
  cat out.raw 2>/dev/null
  echo "--- standard error:"
  cat err.raw 2>/dev/null
  exit 1
fi
