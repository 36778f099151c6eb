#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same tests in a sanitizer build, and the
# lattice's exactness tests in builds with other optimisation flags, all against the system's
# SDL 1.2 (on bookworm the classic library; on trixie sdl12-compat, the SDL 1.2 interface over
# SDL 2); then, where the system's is the classic library, every test once more in a build
# against sdl12-compat; then the web build, on emscripten's own SDL 1.2: the lattice's tests in
# wasm under node, and the page in Chromium and in Firefox; then fuzzing; and last the same
# tests on Debian 13 (trixie), in a fresh root of it.
#
# With the system's library it also builds the Debian package (scripts/package.sh) and installs
# it into a fresh Debian root, where it is used as a user would (tests/package/install_test.sh).
#
# Then the arm64 leg: the same sources cross-built for arm64 (a Raspberry Pi), against the
# classic library's arm64 build unpacked into a folder, with their tests under qemu-user, and
# the Debian package for arm64; and the Windows leg: the build for 64-bit Windows, whose tests
# run under wine (scripts/windows_test.sh).
#
# SPRINGS_SDL=classic, compat or web runs only the builds against that implementation (classic:
# the system's); SPRINGS_SDL=both runs the classic and compat ones; SPRINGS_SDL=package runs
# only the Debian package's build and installation; SPRINGS_SDL=arm64 only the arm64 leg,
# SPRINGS_SDL=windows only the Windows one; SPRINGS_SDL=trixie only the tests in a trixie
# root, with this release's package installed there too. Default: all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
sdl=${SPRINGS_SDL:-all}
case $sdl in
classic | compat | web | both | all | package | arm64 | windows | trixie) ;;
*)
  echo "SPRINGS_SDL must be classic, compat, web, both, all, package, arm64, windows or trixie, not '$sdl'" >&2
  exit 2
  ;;
esac
native() { [ "$sdl" = "$1" ] || [ "$sdl" = both ] || [ "$sdl" = all ]; }
scripts/deps.sh test

# SPRINGS_BUILD_PREFIX puts the build folders elsewhere (for instance /tmp/mine/), so that two
# runs can share a work tree.
prefix=${SPRINGS_BUILD_PREFIX:-}
jobs=$(nproc)
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}
# Which vector forms of the step a build's tests held to the scalar form (the test fails if a
# vector unit the target or the processor has is missing): the command runs sim_test.
show_step_forms() {
  "$@" --gtest_filter=StepSprings.EveryVectorUnitHasItsForm | grep '^vector forms'
}

if native classic; then
  echo "== Release build"
  configure_and_build "${prefix}build" -DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=ON
  run_ctest "${prefix}build"
  show_step_forms "${prefix}build/tests/sim_test"

  echo "== Sanitizer build (address, undefined)"
  configure_and_build "${prefix}build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DSPRINGS_SANITIZE=ON -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=OFF
  # A screen too large to allocate is then SDL's own error, as in a Release build, rather than
  # a sanitizer report.
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "${prefix}build-sanitize"

  # A packager may build with any optimisation flags; the lattice must not change by a bit.
  for flags in "-O0" "-O3 -march=native"; do
    dir="${prefix}build-flags-$(echo "$flags" | tr -c 'a-zA-Z0-9\n' '_')"
    echo "== Exactness with CXXFLAGS=$flags"
    configure_and_build "$dir" -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=$flags" -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=OFF
    run_ctest "$dir" -L exact
    show_step_forms "$dir/tests/sim_test"
  done

  # Flags that ask for fused multiply-adds come before the project's -ffp-contract=off, which
  # wins: the lattice stays exact, and the step's objects hold no fused instruction. (-mfma lets
  # the compiler use FMA anywhere, so only where the processor has it; the lattice's tests
  # alone need building.)
  if grep -qw fma /proc/cpuinfo; then
    flags="-O3 -mfma -ffp-contract=fast"
    dir="${prefix}build-flags-fma"
    echo "== Exactness with CXXFLAGS=$flags"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=$flags" -DSPRINGS_TESTS=ON \
      -DSPRINGS_BENCHMARKS=OFF >/dev/null
    cmake --build "$dir" -j "$jobs" --target sim_test
    run_ctest "$dir" -L exact
  else
    echo "== Exactness with -mfma -ffp-contract=fast: skipped, this processor has no FMA"
  fi
fi

if native classic || [ "$sdl" = package ]; then
  echo "== Debian package: built, then installed into a fresh Debian root"
  deb=$(scripts/package.sh "${prefix}build-deb")
  # debootstrap keeps what it fetched here, for the next run; the root is made anew each time.
  status=0
  tests/package/install_test.sh "$deb" "${prefix}build-deb/debootstrap-cache" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
fi

# Where the system's SDL 1.2 is sdl12-compat already (trixie), the builds above tested it.
system_sdl=$(pkg-config --modversion sdl 2>/dev/null || echo unknown)
if native compat && dpkg --compare-versions "$system_sdl" ge 1.2.50; then
  echo "== sdl12-compat is the system's SDL 1.2 ($system_sdl): no build of its own"
elif native compat; then
  # The layer is unpacked inside its build folder rather than installed (its development
  # package conflicts with the classic one's). It loads SDL 2 by name when the program starts;
  # linking with an RPATH rather than a RUNPATH makes that load, too, look beside the layer
  # first, so nothing in the environment has to point there.
  dir="${prefix}build-compat"
  scripts/deps.sh compat "$dir/sdl12-compat"
  layer=$(cd "$dir/sdl12-compat" && pwd)
  echo "== Release build against sdl12-compat"
  configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=OFF \
    "-DCMAKE_PREFIX_PATH=$layer/usr" -DCMAKE_EXE_LINKER_FLAGS=-Wl,--disable-new-dtags
  # The tests below prove something only if the program really runs on the layer.
  # (The listing is taken whole first: grep -q stops reading early, and under pipefail the
  # writer's broken pipe would count as a failure.)
  libraries=$(ldd "$dir/springs")
  if ! grep -qF "libSDL-1.2.so.0 => $layer/" <<<"$libraries"; then
    echo "$dir/springs is not linked to the unpacked sdl12-compat:" >&2
    echo "$libraries" >&2
    exit 1
  fi
  run_ctest "$dir"
fi

if [ "$sdl" = web ] || [ "$sdl" = all ]; then
  echo "== Web build (emscripten)"
  scripts/web_build.sh
  echo "== Lattice tests in wasm, under node"
  run_ctest "${prefix}build-web"
  show_step_forms node --no-experimental-fetch "${prefix}build-web/src/web/sim_test.js"
  # One run of the browser tests per engine. (--no-deprecation: the static server uses an
  # interface of node's that newer versions warn about, once per run.)
  for engine in chromium firefox; do
    echo "== Browser tests in $engine"
    SPRINGS_WEB_SITE="${prefix}build-web/site" node --no-deprecation tests/web/browser_test.mjs "$engine"
    SPRINGS_WEB_SITE="${prefix}build-web/site" node --no-deprecation tests/web/app_test.mjs "$engine"
  done
fi

if [ "$sdl" = arm64 ] || [ "$sdl" = all ]; then
  # Built on this machine for arm64 against arm64 libraries unpacked into a folder, none
  # installed (scripts/arm64_root.sh, cmake/arm64-toolchain.cmake); the tests run under
  # qemu-user, called by name. All of them but the soak, which asks more time of the emulator
  # than it adds to the native run's; those that cannot run under it report themselves skipped.
  # No figure of speed is taken here: an emulated run says nothing of a Raspberry Pi's.
  root="${prefix}build-arm64-root"
  scripts/arm64_root.sh "$root"
  root=$(cd "$root" && pwd)
  cross=(-DCMAKE_TOOLCHAIN_FILE=cmake/arm64-toolchain.cmake "-DSPRINGS_ARM64_ROOT=$root"
    -DSPRINGS_ARM64_EMULATE=ON -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=OFF)
  libs="$root/lib/aarch64-linux-gnu:$root/usr/lib/aarch64-linux-gnu"
  emulator=(qemu-aarch64 -E "LD_LIBRARY_PATH=$libs")
  echo "== arm64 Release build, its tests under qemu-user"
  configure_and_build "${prefix}build-arm64" -DCMAKE_BUILD_TYPE=Release "${cross[@]}"
  run_ctest "${prefix}build-arm64" -LE soak
  show_step_forms "${emulator[@]}" "${prefix}build-arm64/tests/sim_test"

  # The lattice's tests alone, at both ends of the optimisation range.
  for flags in -O0 -O3; do
    dir="${prefix}build-arm64-flags$flags"
    echo "== arm64 exactness with CXXFLAGS=$flags, under qemu-user"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=$flags" "${cross[@]}" >/dev/null
    cmake --build "$dir" -j "$jobs" --target sim_test
    run_ctest "$dir" -L exact
    show_step_forms "${emulator[@]}" "$dir/tests/sim_test"
  done

  echo "== Debian package for arm64"
  scripts/package.sh -a arm64 "${prefix}build-deb-arm64"
fi

if [ "$sdl" = windows ] || [ "$sdl" = all ]; then
  echo "== Windows build (mingw-w64), tested under wine"
  scripts/windows_test.sh
fi

# Fuzzing, for a bounded time, from the committed corpora.
if native classic && [ -x scripts/fuzz.sh ]; then
  echo "== Fuzzing"
  scripts/fuzz.sh
fi

# Debian 13 (trixie), where SDL 1.2 is sdl12-compat over SDL 2: the tests of the system's SDL
# (the package built there and installed into a fresh trixie root among them) in a fresh trixie
# root, then this release's package installed on trixie. Not from inside trixie itself.
# shellcheck disable=SC1091
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if { [ "$sdl" = all ] || [ "$sdl" = trixie ]; } && [ "$release" != trixie ]; then
  echo "== Tests in a fresh Debian 13 (trixie) root"
  cache="${prefix}build-deb/debootstrap-cache"
  status=0
  SPRINGS_FUZZ_SECONDS=${SPRINGS_FUZZ_SECONDS:-30} tests/release/release_test.sh trixie "$cache" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
  echo "== This release's Debian package installed on trixie"
  debs=("${prefix}"build-deb/springs_*.deb)
  if [ -f "${debs[0]}" ]; then deb=${debs[0]}; else deb=$(scripts/package.sh "${prefix}build-deb"); fi
  status=0
  SPRINGS_SUITE=trixie tests/package/install_test.sh "$deb" "$cache" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
fi
