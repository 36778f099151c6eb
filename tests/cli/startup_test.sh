#!/usr/bin/env bash
# Start-up, shutdown and start-up failures of the real program under SDL's dummy video driver.
#
# Usage: startup_test.sh PROGRAM ICON IMPLEMENTATION CASE
# IMPLEMENTATION is classic or compat (sdl12-compat, over SDL 2). Each CASE runs the program
# once, in a fresh folder, and checks its standard output, standard error and exit status
# exactly.
set -u
program=$1
icon=$2
implementation=$3
case_name=$4
# The source tree, for the sprite fuzz corpus.
sources=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/cli/started.sh
. "$sources/tests/cli/started.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$icon" icon.bmp
export SDL_VIDEODRIVER=dummy

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the program with the given arguments until it ends by itself.
run() {
  "$program" "$@" >out.txt 2>err.txt
  status=$?
}

# Runs the program with the given arguments, lets it draw for a while once it has started, then
# asks it to quit with SIGTERM, which SDL turns into a quit event.
run_and_quit() {
  local pid
  start_and_wait out.txt err.txt "$program" "$@" || fail "no start-up report within a minute"
  sleep "${RUN_SECONDS:-1}"
  kill -TERM "$pid"
  wait "$pid"
  status=$?
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_file() {  # FILE EXPECTED-CONTENT (compared byte for byte)
  local want
  want=$(printf '%s' "$2" | od -c)
  [ "$(od -c <"$1")" = "$want" ] || {
    fail "$1 differs"
    echo "--- expected:"
    printf '%s' "$2"
    echo "--- got:"
    cat "$1"
    echo "---"
  }
}

# The start-up report of a system-memory screen of the given depth with a system-memory sprite,
# then the frame-rate line. The classic library accepts the program's request for an
# RLE-accelerated blit of the colour-keyed sample sprite; sdl12-compat ignores it, so its report
# has no such line.
expect_normal_run() {  # BITS
  local rle=""
  [ "$implementation" = classic ] && rle="Sprite blit uses RLE acceleration
"
  head -n -1 out.txt >report.txt
  expect_file report.txt "Screen is at $1 bits per pixel
Screen is in system memory
Sprite is in system memory
$rle"
  tail -n 1 out.txt | grep -Eqx '[0-9]+\.[0-9]{2} frames per second' ||
    fail "no frame-rate line: $(tail -n 1 out.txt)"
  expect_file err.txt ""
  expect_status 0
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

le32() {  # VALUE: its four bytes, least significant first
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}

case $case_name in
default)
  run_and_quit
  expect_normal_run 8
  ;;
bpp16)
  run_and_quit -bpp 16
  expect_normal_run 16
  ;;
no_bodies)
  run_and_quit 0
  expect_normal_run 8
  ;;
sdl_init_fails)
  SDL_VIDEODRIVER=no-such-driver run
  expect_status 1
  expect_message "Couldn't initialize SDL: .+"
  expect_file out.txt ""
  ;;
no_display)
  # No X server, no Wayland, no terminal, no driver named: nothing to show the window on. SDL 2
  # would start a driver that draws nowhere; the program ends instead, with SDL_Init's failure.
  # (SDL 2's Wayland probe may print a line of its own first.) The classic library ends by
  # itself: its last resort, libcaca, draws on a terminal, and ends the process with status 1
  # where there is none, from inside SDL_Init, with the library's memory still held (so the
  # leak check is not for that run). A run that never ends is cut short.
  leaks=""
  [ "$implementation" = classic ] && leaks=detect_leaks=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u TERM ASAN_OPTIONS="${ASAN_OPTIONS:-}:$leaks" \
    timeout -k 5 30 "$program" </dev/null >out.txt 2>err.txt
  status=$?
  expect_status 1
  if [ "$implementation" = compat ]; then
    tail -n 1 err.txt | grep -Eqx "Couldn't initialize SDL: .+" ||
      fail "last message '$(tail -n 1 err.txt)' is not SDL_Init's failure"
    expect_file out.txt ""
  fi
  ;;
no_display_terminal)
  # No display, but a terminal: a user logged in over SSH with no X forwarding. The classic
  # library would fall back to drawing the window in characters on the terminal (libcaca),
  # which is no display either; the program ends as it does with nothing at all. The terminal
  # is script's; what the program writes on it is kept in terminal.txt, its errors apart.
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TERM=xterm \
    timeout -k 5 30 script -qec "exec '$program' 2>err.txt" terminal.txt </dev/null >/dev/null
  status=$?
  expect_status 1
  if [ "$implementation" = classic ]; then
    expect_file err.txt "Couldn't initialize SDL: No available video device
"
  else
    # (SDL 2's Wayland probe may print a line of its own first.)
    expect_file <(tail -n 1 err.txt) "Couldn't initialize SDL: No available video device
"
  fi
  grep -aq "Screen is at" terminal.txt && fail "the program opened its screen on the terminal"
  ;;
text_driver_asked)
  # Drawing in characters on a terminal, asked for by name, is the user's choice: the program
  # opens its screen there and runs until it is ended.
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=caca TERM=xterm \
    timeout -k 5 30 script -qec "echo \$\$ >pid.txt; exec '$program' 2>err.txt" terminal.txt \
    </dev/null >/dev/null &
  terminal=$!
  # script's shell writes its process, which becomes the program, once the terminal is made.
  for _ in $(seq 1 1200); do
    [ -s pid.txt ] && break
    kill -0 "$terminal" 2>/dev/null || break
    sleep 0.05
  done
  wait_for_start "$(cat pid.txt)" terminal.txt || fail "no start-up report within a minute"
  sleep "${RUN_SECONDS:-1}"
  if kill -0 "$(cat pid.txt)" 2>/dev/null; then
    kill -TERM "$(cat pid.txt)"
  else
    fail "the program ended by itself"
  fi
  wait "$terminal"
  grep -aq "Screen is at" terminal.txt || fail "no start-up report on the terminal"
  expect_file err.txt ""
  ;;
driver_asked)
  # A driver asked for by name is the user's choice, though it draws nowhere. (SDL 2's
  # offscreen driver loads EGL and unloads it again before the leak check at exit, which then
  # cannot name the library of EGL's own leaks: that check is left to the runs on other drivers,
  # which take the same paths through the program.)
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 SDL_VIDEODRIVER=offscreen run_and_quit
  expect_normal_run 8
  ;;
usage)
  # The usage line as the program prints it for an argument it does not know (its exact text
  # is the unit tests' matter): it names the program as it was started, and every refusal
  # prints it alone.
  run -x
  expect_status 1
  usage=$(cat err.txt)
  [[ "$usage" == "Usage: $program ["*"]" ]] || fail "'$usage' is no usage line for $program"
  for args in "-nope" "-width" "-5" "-HW" "25 -height" "-bpp 8 extra"; do
    # shellcheck disable=SC2086
    run $args
    expect_status 1
    expect_file err.txt "$usage"$'\n'
    expect_file out.txt ""
  done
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
    run
    expect_status 1
    expect_unterminated_message "Couldn't load icon.bmp: "
  done
  ;;
icon_corpus)
  # Every hostile sprite of the sprite fuzz target's corpus is either drawn, and the run ends
  # as usual when it is asked to quit, or refused with the sprite's message and a reason: SDL's,
  # or the program's own where SDL gives none. Which one is the library's choice.
  for file in "$sources"/fuzz/corpus/sprite/*; do
    name=$(basename "$file")
    rm -f icon.bmp
    cp "$file" icon.bmp
    # A refused sprite ends the program by itself; a drawn one is asked to quit once it is up.
    start_and_wait out.txt err.txt "$program" ||
      fail "$name: neither started nor ended within a minute"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    if [ "$status" -eq 0 ]; then
      head -n 1 out.txt | grep -Eqx 'Screen is at [0-9]+ bits per pixel' ||
        fail "$name: no start-up report"
      tail -n 1 out.txt | grep -Eqx '[0-9]+\.[0-9]{2} frames per second' ||
        fail "$name: no frame-rate line"
      expect_file err.txt ""
    else
      expect_status 1
      message=$(cat err.txt; echo x)
      message=${message%x}
      [[ "$message" == "Couldn't load icon.bmp: "?* && "$message" != *$'\n' ]] ||
        [[ "$message" == "Couldn't convert background: "?*$'\n' ]] ||
        fail "$name: message '$message' gives no reason, or is not the sprite's"
      expect_file out.txt ""
    fi
  done
  ;;
icon_too_large)
  # 58 bytes that declare a 24-bit image of 1 x 2147483647 pixels, then of 4097 x 1: refused
  # before SDL allocates anything for them, on every SDL. (A run that SDL's allocation ends
  # instead is cut short, and fails.)
  for size in "1 2147483647" "4097 1"; do
    # shellcheck disable=SC2086
    set -- $size
    {
      printf 'BM'
      for value in 58 0 54 40 "$1" "$2"; do le32 "$value"; done
      printf '\001\000\030\000'  # one plane, 24 bits
      head -c 28 /dev/zero
    } >icon.bmp
    timeout -k 5 30 "$program" >out.txt 2>err.txt
    status=$?
    expect_status 1
    expect_file err.txt "Couldn't load icon.bmp: Image is too large: more than 4096 pixels wide or tall"
    expect_file out.txt ""
  done
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "--- standard output:"
  cat out.txt 2>/dev/null
  echo "--- standard error:"
  cat err.txt 2>/dev/null
  exit 1
fi
