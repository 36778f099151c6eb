#!/usr/bin/env bash
# Builds the program for 64-bit Windows (scripts/windows_build.sh) and runs its tests under wine:
# the unit tests, the lattice's exactness tests (its SSE2 and AVX forms held to the scalar form),
# the program as a user runs it in a window (tests/windows/program_test.sh), and the zip that
# scripts/package.sh -a win64 makes (tests/windows/zip_test.sh). Wine runs in a fresh prefix,
# build-win64/wineprefix/, made anew each time, and shows its windows in a private virtual X
# server. Installs what is missing first (scripts/deps.sh windows-test).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
[ $# -eq 0 ] || usage_error "Usage: scripts/windows_test.sh"
"$root/scripts/deps.sh" windows-test
"$root/scripts/windows_build.sh" Release
build="${builds}build-win64"
build=$(cd "$build" && pwd)

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or HTML, and wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# A private virtual X server, whose root window is black (-br), not the usual stipple of white
# dots.
start_xvfb "$build/xvfb.log" -screen 0 1280x1024x24 -br -nolisten tcp || exit 1
export DISPLAY=$xvfb_display

rm -rf "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
# No window manager runs in the virtual X server: wine leaves its windows unmanaged, or every
# window's closing would wait 2 s for a manager to withdraw it.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null

run_ctest "$build"
show_step_forms wine "$build/sim_test.exe"

# The lattice's exactness under other optimisation flags, as on Linux: the SSE2 and AVX forms
# must still agree with the scalar form to the bit (only the lattice's tests are built).
exact_title="Windows exactness"
exact_configure=("-DCMAKE_TOOLCHAIN_FILE=$root/src/windows/toolchain.cmake"
  "-DSPRINGS_SDL_PREFIX=$build/sdl/prefix" -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=OFF)
exact_runner=(wine)
exact_program=sim_test.exe
exact_target=sim_test
exactness "$test_builds/win64-exact" "-O0" "-O3 -march=native"

echo "== The zip for Windows"
"$root/tests/windows/zip_test.sh" "$("$root/scripts/windows_package.sh")"
echo "zip: as expected"
