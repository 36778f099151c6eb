#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same tests in a sanitizer build, and the
# lattice's exactness tests in builds with other optimisation flags, all against the installed
# SDL 1.2 (the classic library); then every test once more in a build against sdl12-compat,
# the SDL 1.2 interface over SDL 2; then the web build, on emscripten's own SDL 1.2: the
# lattice's tests in wasm under node, and the page in Chromium and in Firefox.
#
# With the classic library it also builds the Debian package (scripts/package.sh) and installs
# it into a fresh Debian root, where it is used as a user would (tests/package/install_test.sh).
#
# SPRINGS_SDL=classic, compat or web runs only the builds against that implementation;
# SPRINGS_SDL=both runs the classic and compat ones (default: all three); SPRINGS_SDL=package
# runs only the Debian package's build and installation. SPRINGS_SDL=windows runs only the
# build for 64-bit Windows, whose tests run under wine (scripts/windows_test.sh); it is part of
# the default too.
set -euo pipefail
cd "$(dirname "$0")/.."
sdl=${SPRINGS_SDL:-all}
case $sdl in
classic | compat | web | both | all | package | windows) ;;
*)
  echo "SPRINGS_SDL must be classic, compat, web, both, all, package or windows, not '$sdl'" >&2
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
fi

if native classic || [ "$sdl" = package ]; then
  echo "== Debian package: built, then installed into a fresh Debian root"
  deb=$(scripts/package.sh "${prefix}build-deb")
  # debootstrap keeps what it fetched here, for the next run; the root is made anew each time.
  status=0
  tests/package/install_test.sh "$deb" "${prefix}build-deb/debootstrap-cache" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit "$status"
fi

if native compat; then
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
  done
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
