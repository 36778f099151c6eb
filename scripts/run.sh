#!/usr/bin/env bash
# Builds the program and runs it from a folder holding the sample sprite as icon.bmp, with the
# given arguments. With no display it runs in a virtual X server for a few seconds, closes the
# window, prints what the program printed and saves a screenshot.
#
# Usage: scripts/run.sh [-width N] [-height N] [-bpp N] [-hw] [-flip] [-fast] [-fullscreen] [numsprites]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=OFF -DSPRINGS_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target springs
rundir="$root/build/run"
mkdir -p "$rundir"
cp "$root/assets/icon.bmp" "$rundir/icon.bmp"
cd "$rundir"

if [ -n "${DISPLAY:-}" ]; then
  exec "$root/build/springs" "$@"
fi

seconds=${SPRINGS_RUN_SECONDS:-4}
shot="$rundir/screenshot.png"
# The window helper the end-to-end tests use: finds the window, reads its pixels and closes it
# the way a window manager's close button does (WM_DELETE_WINDOW).
xwin="$root/build/springs_xwin"
c++ -std=c++17 -O2 -Wall -Wextra -o "$xwin" "$root/tests/e2e/springs_xwin.cpp" \
  "$root/tests/e2e/x_window.cpp" -lX11

# -displayfd: the server takes the first free display and writes its number once it is ready.
rm -f "$rundir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$rundir/display" >/dev/null 2>&1 &
xvfb=$!
springs=""
cleanup() {
  [ -n "$springs" ] && kill "$springs" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do grep -q . "$rundir/display" 2>/dev/null && break; sleep 0.1; done
if ! grep -q . "$rundir/display" 2>/dev/null; then
  echo "The virtual X server did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$rundir/display")" SDL_VIDEODRIVER=x11
rm -f "$rundir/display"

"$root/build/springs" "$@" >"$rundir/output.txt" 2>&1 &
springs=$!
window=$("$xwin" find "$springs" 10 || true)
sleep "$seconds"
rm -f "$shot"
if [ -n "$window" ] && "$xwin" shot "$window" "$rundir/screenshot.ppm"; then
  convert "$rundir/screenshot.ppm" "$shot" && rm -f "$rundir/screenshot.ppm"
fi
# Close the window and give the program time to end on its own; only then force it.
[ -n "$window" ] && "$xwin" close "$window" || true
for _ in $(seq 100); do kill -0 "$springs" 2>/dev/null || break; sleep 0.1; done
kill -TERM "$springs" 2>/dev/null || true
status=0
wait "$springs" || status=$?
springs=""
cat "$rundir/output.txt"
[ -f "$shot" ] && echo "Screenshot: $shot"
exit "$status"
