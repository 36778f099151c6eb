#!/usr/bin/env bash
# Builds the program for 64-bit Windows (scripts/windows_build.sh) and runs its tests under wine:
# the unit tests, the lattice's exactness tests (its SSE2 and AVX forms held to the scalar form),
# the program as a user runs it in a window (tests/windows/program_test.sh), and the zip that
# scripts/package.sh -a win64 makes (tests/windows/zip_test.sh). Wine runs in a fresh prefix,
# build-win64/wineprefix/, made anew each time, and shows its windows in a private virtual X
# server. Installs what is missing first (scripts/deps.sh windows-test).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" windows-test
"$root/scripts/windows_build.sh" Release
build="${SPRINGS_BUILD_PREFIX:-$root/}build-win64"
build=$(cd "$build" && pwd)

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or HTML, and wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# A virtual X server on a display number no other server holds; it writes the number it took.
# Its root window is black (-br), not the usual stipple of white dots. -noreset: each wine
# process connects and leaves, and a server that resets whenever its last client has left
# drops the connections that arrive during the reset, as wine's next process's may.
rm -f "$build/xvfb-display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -noreset -nolisten tcp 3>"$build/xvfb-display" 2>/dev/null &
xvfb=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$build/xvfb-display" ] && break
  sleep 0.1
done
[ -s "$build/xvfb-display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$build/xvfb-display")"

rm -rf "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
# No window manager runs in the virtual X server: wine leaves its windows unmanaged, or every
# window's closing would wait 2 s for a manager to withdraw it.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null

(cd "$build" && ctest --output-on-failure --no-tests=error -j "$(nproc)")
wine "$build/sim_test.exe" --gtest_filter=StepSprings.EveryVectorUnitHasItsForm | tr -d '\r' |
  grep '^vector forms'

# The lattice's exactness under other optimisation flags, as on Linux: the SSE2 and AVX forms
# must still agree with the scalar form to the bit (only the lattice's tests are built).
for flags in "-O0" "-O3 -march=native"; do
  dir="$build-flags-$(echo "$flags" | tr -c 'a-zA-Z0-9\n' '_')"
  echo "== Windows exactness with CXXFLAGS=$flags"
  cmake -S "$root" -B "$dir" "-DCMAKE_TOOLCHAIN_FILE=$root/src/windows/toolchain.cmake" \
    "-DSPRINGS_SDL_PREFIX=$build/sdl/prefix" -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=$flags" \
    -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=OFF >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target sim_test
  (cd "$dir" && ctest --output-on-failure --no-tests=error -L exact)
  wine "$dir/sim_test.exe" --gtest_filter=StepSprings.EveryVectorUnitHasItsForm | tr -d '\r' |
    grep '^vector forms'
done

echo "== The zip for Windows"
"$root/tests/windows/zip_test.sh" "$("$root/scripts/windows_package.sh")"
echo "zip: as expected"
