#!/usr/bin/env bash
# Builds the program and runs it from a folder holding the sample sprite as icon.bmp, with the
# given arguments. With no display it runs in a virtual X server for a few seconds, saves a
# screenshot, records the window as an animated GIF while pressing the arrow keys, closes the
# window and prints what the program printed (scripts/headless.sh).
#
# Usage: scripts/run.sh [-width N] [-height N] [-bpp N] [-hw] [-flip] [-fast] [-fullscreen] [numsprites]
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
"$root/scripts/deps.sh" run

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=OFF -DSPRINGS_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build" -j "$jobs" --target springs
rundir="$root/build/run"
mkdir -p "$rundir"
cp "$root/assets/icon.bmp" "$rundir/icon.bmp"
cd "$rundir"

if [ -n "${DISPLAY:-}" ]; then
  exec "$root/build/springs" "$@"
fi

# The window helper the end-to-end tests use: finds the window, reads its pixels and closes it
# the way a window manager's close button does (WM_DELETE_WINDOW).
xwin="$root/build/springs_xwin"
c++ -std=c++17 -O2 -Wall -Wextra -o "$xwin" "$root/tests/e2e/springs_xwin.cpp" \
  "$root/tests/e2e/x_window.cpp" -lX11
exec "$root/scripts/headless.sh" "$root/build/springs" "$xwin" "$rundir" "$@"
