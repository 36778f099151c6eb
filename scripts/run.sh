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
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
springs=""
cleanup() {
  [ -n "$springs" ] && kill "$springs" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display SDL_VIDEODRIVER=x11
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$root/build/springs" "$@" >"$rundir/output.txt" 2>&1 &
springs=$!
window=$(timeout 10 xdotool search --sync --pid "$springs" 2>/dev/null | head -n 1 || true)
sleep "$seconds"
if [ -n "$window" ]; then
  import -window "$window" "$shot" 2>/dev/null || true
fi
kill -TERM "$springs" 2>/dev/null || true
status=0
wait "$springs" || status=$?
springs=""
cat "$rundir/output.txt"
[ -f "$shot" ] && echo "Screenshot: $shot"
exit "$status"
