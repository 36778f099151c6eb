#!/usr/bin/env bash
# Runs the program in a private virtual X server, from FOLDER, which must hold icon.bmp. It
# lets the program run untouched for a few seconds and saves a screenshot of its window; then
# records the window as an animated GIF while it presses the arrow keys on a fixed schedule,
# through XTEST, the real X input the end-to-end tests use. Last it closes the window the way
# a window manager's close button does (WM_DELETE_WINDOW), prints what the program printed and
# where the pictures are, and ends with the program's exit status.
#
# Usage: scripts/headless.sh PROGRAM XWIN FOLDER [program arguments...]
# XWIN is the window helper built from tests/e2e/springs_xwin.cpp. SPRINGS_RUN_SECONDS sets
# how long the program runs before the screenshot (default 4). scripts/run.sh uses this when
# there is no display; the capture test runs it on the test builds.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
[ $# -ge 3 ] || usage_error "Usage: scripts/headless.sh PROGRAM XWIN FOLDER [program arguments...]"
program=$1
xwin=$2
rundir=$3
shift 3
cd "$rundir"

seconds=${SPRINGS_RUN_SECONDS:-4}
shot="$rundir/screenshot.png"
capture="$rundir/capture.gif"
# The recording: each group of presses starts at its time, in seconds after the first frame
# was grabbed. Down sinks the lattice and holds it on the floor against its own bouncing, Left
# drags it along the floor, and twice as many Right presses turn it the other way.
schedule=("0.5 Down 6" "2.0 Left 4" "3.5 Right 8")
# The recording goes on this long after the last press has been sent, however late that was:
# a loaded machine may see the recording's first frame, or send the keys, a second late, and
# the lattice, coming from Left at speed, takes a second and a half to turn where the program
# draws 60 frames a second (sdl12-compat over SDL 3 under Xvfb), longer if it draws fewer.
after_seconds=4
capture_rate=12
capture_colours=16

milliseconds() { echo $(($(date +%s%N) / 1000000)); }
sleep_until() {  # MILLISECONDS, on the clock of the function above
  local left=$(($1 - $(milliseconds)))
  [ "$left" -gt 0 ] && sleep "$((left / 1000)).$(printf '%03d' $((left % 1000)))"
  return 0
}

xvfb_pid=""
springs=""
recorder=""
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  [ -z "$recorder" ] || kill "$recorder" 2>/dev/null || true
  [ -z "$springs" ] || kill "$springs" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
start_xvfb "$rundir/xvfb.log" -screen 0 1024x768x24 -nolisten tcp || exit 1
export DISPLAY=$xvfb_display SDL_VIDEODRIVER=x11

# Records the window's area of the screen while pressing the keys of the schedule; leaves
# the GIF in $capture, or says why not on standard error.
record() {
  local window=$1 x y width height screen_width screen_height
  read -r x y width height < <(xwininfo -id "$window" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
  read -r screen_width screen_height < <(xdotool getdisplaygeometry)
  # Only what is on the screen can be grabbed: a window larger than the screen may reach past
  # any of its edges.
  [ "$x" -ge 0 ] || { width=$((width + x)) && x=0; }
  [ "$y" -ge 0 ] || { height=$((height + y)) && y=0; }
  width=$((width < screen_width - x ? width : screen_width - x))
  height=$((height < screen_height - y ? height : screen_height - y))
  # Keys go to the window with the keyboard focus.
  timeout 10 xdotool windowfocus --sync "$window" || true
  # First a lossless recording, which ffmpeg reports on as it goes; the GIF's palette can only
  # be chosen once every frame is there. The pointer is left out of the pictures.
  rm -f "$rundir/capture.mkv" "$rundir/capture.progress" "$capture"
  # Stopped by SIGTERM once the keys are done, on which ffmpeg ends the file and exits with
  # 255; the timeout only guards against a recorder that never starts.
  timeout 120 ffmpeg -nostdin -loglevel error \
    -f x11grab -draw_mouse 0 -framerate "$capture_rate" -video_size "${width}x$height" \
    -i "$DISPLAY+$x,$y" -c:v ffv1 \
    -progress "$rundir/capture.progress" -stats_period 0.1 "$rundir/capture.mkv" &
  recorder=$!
  local start=""
  for _ in $(seq 300); do
    if grep -qE '^frame=[1-9]' "$rundir/capture.progress" 2>/dev/null; then
      start=$(milliseconds)
      break
    fi
    kill -0 "$recorder" 2>/dev/null || break
    sleep 0.05
  done
  if [ -n "$start" ]; then
    local entry at key count presses
    for entry in "${schedule[@]}"; do
      read -r at key count <<<"$entry"
      presses=()
      while [ ${#presses[@]} -lt "$count" ]; do presses+=("$key"); done
      sleep_until $((start + $(awk -v s="$at" 'BEGIN { print int(s * 1000) }')))
      # Half the delay lies between a release and the next press: SDL takes a release and a
      # press of the same key within 2 ms for the keyboard's auto-repeat and drops both.
      xdotool key --delay 100 "${presses[@]}"
    done
    sleep "$after_seconds"
    kill -TERM "$recorder" 2>/dev/null || true
  fi
  local status=0
  wait "$recorder" || status=$?
  recorder=""
  rm -f "$rundir/capture.progress"
  [ "$status" -ne 255 ] || status=0
  if [ -z "$start" ] || [ "$status" -ne 0 ]; then
    echo "No capture: the screen could not be recorded" >&2
    rm -f "$rundir/capture.mkv"
    return 0
  fi
  # One palette for the whole clip and no dithering, whose noise would change from frame to
  # frame and cost more than it shows; then gifsicle drops what does not change between frames.
  ffmpeg -nostdin -loglevel error -i "$rundir/capture.mkv" -filter_complex \
    "split[a][b];[a]palettegen=max_colors=$capture_colours:stats_mode=full[p];[b][p]paletteuse=dither=none" \
    -y "$rundir/capture.full.gif" &&
    gifsicle -O3 "$rundir/capture.full.gif" -o "$capture" ||
    echo "No capture: the recording could not be made into a GIF" >&2
  rm -f "$rundir/capture.mkv" "$rundir/capture.full.gif"
}

"$program" "$@" >"$rundir/output.txt" 2>&1 &
springs=$!
window=$("$xwin" find "$springs" 10 || true)
sleep "$seconds"
rm -f "$shot" "$capture"
if [ -n "$window" ]; then
  # Some SDLs map a first window and replace it at once with the one they draw in.
  window=$("$xwin" find "$springs" 1 || true)
fi
if [ -n "$window" ] && "$xwin" shot "$window" "$rundir/screenshot.ppm"; then
  convert "$rundir/screenshot.ppm" "$shot" && rm -f "$rundir/screenshot.ppm"
fi
[ -n "$window" ] && record "$window"
# Close the window and give the program time to end on its own; only then force it.
[ -n "$window" ] && "$xwin" close "$window" || true
for _ in $(seq 100); do kill -0 "$springs" 2>/dev/null || break; sleep 0.1; done
kill -TERM "$springs" 2>/dev/null || true
status=0
wait "$springs" || status=$?
springs=""
cat "$rundir/output.txt"
[ -f "$shot" ] && echo "Screenshot: $shot"
if [ -f "$capture" ]; then
  said=""
  for entry in "${schedule[@]}"; do
    read -r at key count <<<"$entry"
    said+="${said:+, }$key $count times at $at s"
  done
  echo "Capture: $capture (after the screenshot, pressing $said, and $after_seconds s more)"
fi
exit "$status"
