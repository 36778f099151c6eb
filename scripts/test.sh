#!/usr/bin/env bash
# Builds and runs the tests, in legs that each check one thing and install what they need
# themselves; with no argument, all of them in the order of --list (what CI runs).
#
# Usage: scripts/test.sh [--list | LEG...]
#
# --list prints each leg with what it checks. LEGs run in the order given. A leg that cannot
# run on this machine (a fresh Debian root without root's rights, sdl12-compat's own build
# where it is the system's SDL 1.2 already) says why and is counted as skipped, which fails
# nothing. Status: 0 when no leg failed, 1 at the first that does, 2 for an unknown leg.
#
# SPRINGS_SDL, without arguments, chooses legs as it did before they had names: classic (the
# system's SDL 1.2: release sanitize exact package fuzz), both (those and compat), compat, web,
# package, arm64, cross, windows, trixie, sid, all. Build folders: build/ (release), build-deb/,
# build-web/, build-win64/ as the README tells; every other build of the tests in
# build-tests/NAME; all of them under SPRINGS_BUILD_PREFIX when it is set. SPRINGS_JOBS:
# compilers and tests at once (default: every processor).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/arches.sh
. "$root/scripts/arches.sh"
cd "$root"

# The legs, in the order they run, and what each checks.
legs=(release sanitize exact package compat web arm64 cross windows fuzz trixie sid)
# Run only when named: one architecture of the cross leg alone, by Debian's name for it.
mapfile -t opt_in < <(cross_arches | grep -vx arm64)
is_opt_in() {  # LEG
  [[ " ${opt_in[*]} " == *" $1 "* ]]
}
describe() {  # LEG
  if is_opt_in "$1"; then
    arch_facts "$1"
    echo "(only when named) the cross leg for $1 alone, every test at -O0 too${cross_release:+, against the libraries of Debian $cross_release}"
    return
  fi
  case $1 in
  release) echo "the Release build against the system's SDL 1.2, every test (build/)" ;;
  sanitize) echo "every test built with AddressSanitizer and UndefinedBehaviorSanitizer" ;;
  exact) echo "the lattice bit-exact at -O0, at -O3 -march=native, and with FMA asked for" ;;
  package) echo "the Debian package built, linted, and installed into a fresh Debian root" ;;
  compat) echo "every test against sdl12-compat, where the system's SDL 1.2 is the classic one" ;;
  web) echo "the web build: the lattice's tests in wasm, the page in Chromium and Firefox" ;;
  arm64) echo "the arm64 cross build: its tests under qemu-user, exactness at -O0 and -O3, package" ;;
  cross)
    echo "each of ${opt_in[*]} cross-built:" \
      "its tests under qemu-user, the lattice at -O0, package"
    ;;
  windows) echo "the 64-bit Windows build's tests and its zip, under wine" ;;
  fuzz) echo "each fuzz target for SPRINGS_FUZZ_SECONDS (default 60) from its corpus" ;;
  trixie) echo "the tests and the package in fresh Debian 13 (trixie) roots, from another release" ;;
  sid) echo "the tests and the package in fresh Debian unstable (sid) roots: SDL 1.2 over SDL 3" ;;
  esac
}
list() {
  local leg
  for leg in "${legs[@]}" "${opt_in[@]}"; do
    printf '%-9s %s\n' "$leg" "$(describe "$leg")"
  done
}

chosen=()
if [ $# -eq 0 ]; then
  case ${SPRINGS_SDL:-all} in
  all) chosen=("${legs[@]}") ;;
  classic) chosen=(release sanitize exact package fuzz) ;;
  both) chosen=(release sanitize exact package compat fuzz) ;;
  compat | web | package | arm64 | cross | windows | trixie | sid) chosen=("$SPRINGS_SDL") ;;
  *) usage_error "SPRINGS_SDL must be classic, compat, web, both, all, package, arm64, cross, windows, trixie or sid, not '$SPRINGS_SDL'" ;;
  esac
fi
for word in "$@"; do
  case $word in
  --list)
    [ $# -eq 1 ] || usage_error "Usage: scripts/test.sh [--list | LEG...]"
    list
    exit 0
    ;;
  -h | --help)
    echo "Usage: scripts/test.sh [--list | LEG...]"
    list
    exit 0
    ;;
  esac
  if [ -z "$(describe "$word")" ]; then
    {
      echo "scripts/test.sh: no leg '$word'; the legs are:"
      list
    } >&2
    exit 2
  fi
  chosen+=("$word")
done

# A leg that returns 77 was skipped.
leg_release() {
  scripts/deps.sh test
  echo "== Release build"
  configure_and_build "${builds}build" -DCMAKE_BUILD_TYPE=Release -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=ON
  run_ctest "${builds}build"
  show_step_forms "${builds}build/tests/sim_test"
}

leg_sanitize() {
  scripts/deps.sh test
  echo "== Sanitizer build (address, undefined)"
  configure_and_build "$test_builds/sanitize" -DCMAKE_BUILD_TYPE=Debug -DSPRINGS_SANITIZE=ON -DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=OFF
  # A screen too large to allocate is then SDL's own error, as in a Release build, rather than
  # a sanitizer report.
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$test_builds/sanitize"
}

leg_exact() {
  scripts/deps.sh test
  exact_configure=(-DSPRINGS_TESTS=ON -DSPRINGS_BENCHMARKS=OFF)
  exact_runner=()
  exact_program=tests/sim_test
  exact_target=all
  exactness "$test_builds/exact" "-O0" "-O3 -march=native"
  # Flags that ask for fused multiply-adds come before the project's -ffp-contract=off, which
  # wins: the lattice stays exact, and the step's objects hold no fused instruction. (-mfma lets
  # the compiler use FMA anywhere, so only where the processor has it; the lattice's tests
  # alone need building.)
  if grep -qw fma /proc/cpuinfo; then
    exact_target=sim_test
    exactness "$test_builds/exact" "-O3 -mfma -ffp-contract=fast"
  else
    echo "== Exactness with -mfma -ffp-contract=fast: skipped, this processor has no FMA"
  fi
}

leg_package() {
  scripts/deps.sh root
  echo "== Debian package: built, then installed into a fresh Debian root"
  local deb
  deb=$(scripts/package.sh "${builds}build-deb")
  # debootstrap keeps what it fetched here, for the next run; the root is made anew each time.
  tests/package/install_test.sh "$deb" "${builds}build-deb/debootstrap-cache"
}

leg_compat() {
  # Where the system's SDL 1.2 is sdl12-compat already (trixie), the other legs test it.
  local system_sdl dir layer libraries
  system_sdl=$(pkg-config --modversion sdl 2>/dev/null || echo unknown)
  if dpkg --compare-versions "$system_sdl" ge 1.2.50; then
    echo "== sdl12-compat is the system's SDL 1.2 ($system_sdl): no build of its own"
    return 77
  fi
  scripts/deps.sh test
  # The layer is unpacked inside its build folder rather than installed (its development
  # package conflicts with the classic one's). It loads SDL 2 by name when the program starts;
  # linking with an RPATH rather than a RUNPATH makes that load, too, look beside the layer
  # first, so nothing in the environment has to point there.
  dir="$test_builds/compat"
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
    die "$dir/springs is not linked to the unpacked sdl12-compat:
$libraries"
  fi
  run_ctest "$dir"
}

leg_web() {
  echo "== Web build (emscripten)"
  scripts/web_build.sh
  echo "== Lattice tests in wasm, under node"
  run_ctest "${builds}build-web"
  show_step_forms node --no-experimental-fetch "${builds}build-web/src/web/sim_test.js"
  # One run of the browser tests per engine. (--no-deprecation: the static server uses an
  # interface of node's that newer versions warn about, once per run.)
  local engine
  for engine in chromium firefox; do
    echo "== Browser tests in $engine"
    SPRINGS_WEB_SITE="${builds}build-web/site" node --no-deprecation tests/web/browser_test.mjs "$engine"
    SPRINGS_WEB_SITE="${builds}build-web/site" node --no-deprecation tests/web/app_test.mjs "$engine"
  done
}

# Built on this machine for ARCH (an architecture of scripts/arches.tsv) against its libraries
# unpacked into a folder, none installed (scripts/arch_root.sh, cmake/cross-toolchain.cmake),
# in build-tests/ARCH; the tests run under qemu-user, called by name. All of them but the soak,
# which asks more time of the emulator than it adds to the native run's; those that cannot run
# under it report themselves skipped. No figure of speed is taken here: an emulated run says
# nothing of the architecture's machines. Sets cross (the build's CMake arguments but its
# type) and arch_runner (the command that runs one of its programs).
arch_suite() {  # ARCH
  local arch=$1 arch_root libs
  arch_facts "$arch"
  scripts/deps.sh test
  arch_root="$test_builds/$arch-root"
  scripts/arch_root.sh "$arch_root" "$arch"
  arch_root=$(cd "$arch_root" && pwd)
  cross=(-DCMAKE_TOOLCHAIN_FILE=cmake/cross-toolchain.cmake "-DSPRINGS_CROSS_ARCH=$arch"
    "-DSPRINGS_CROSS_ROOT=$arch_root" -DSPRINGS_CROSS_EMULATE=ON -DSPRINGS_TESTS=ON
    -DSPRINGS_BENCHMARKS=OFF)
  libs="$arch_root/lib/$cross_multiarch:$arch_root/usr/lib/$cross_multiarch"
  arch_runner=("$cross_qemu" -E "LD_LIBRARY_PATH=$libs")
  echo "== $arch Release build${cross_release:+ against the libraries of Debian $cross_release}, its tests under qemu-user"
  configure_and_build "$test_builds/$arch" -DCMAKE_BUILD_TYPE=Release "${cross[@]}"
  run_ctest "$test_builds/$arch" -LE soak
  show_step_forms "${arch_runner[@]}" "$test_builds/$arch/tests/sim_test"
}

# The Debian package for ARCH, built and checked by lintian, in build-tests/deb-ARCH.
arch_package() {  # ARCH
  echo "== Debian package for $1"
  scripts/package.sh -a "$1" "$test_builds/deb-$1"
}

# arm64, the Raspberry Pi's: its whole suite, the lattice's exactness at -O0 and -O3 with its
# libraries, and its package.
leg_arm64() {
  arch_suite arm64
  exact_title="arm64 exactness, under qemu-user,"
  exact_configure=("${cross[@]}")
  exact_runner=("${arch_runner[@]}")
  exact_program=tests/sim_test
  exact_target=sim_test
  exactness "$test_builds/arm64-exact" -O0 -O3
  exact_title=""
  arch_package arm64
}

# The cross leg for ARCH: its whole suite under qemu-user, as arm64's, a Release build (-O3)
# against its libraries, which runs the lattice's exactness tests; at -O0 the lattice alone
# (SPRINGS_LATTICE_ONLY: the step, its tests, the contraction and linkage tests), linked
# statically against the cross compiler's own libraries, so needing none of the
# architecture's (nor, for riscv64, another release's), or with "every", the whole suite again,
# which takes the emulator about 100 s more an architecture; and its Debian package, linted.
cross_arch() {  # ARCH [every]
  local arch=$1
  arch_suite "$arch"
  if [ "${2:-}" = every ]; then
    echo "== $arch at -O0, every test under qemu-user"
    configure_and_build "$test_builds/$arch-O0" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O0 "${cross[@]}"
    run_ctest "$test_builds/$arch-O0" -LE soak
    show_step_forms "${arch_runner[@]}" "$test_builds/$arch-O0/tests/sim_test"
  else
    exact_title="$arch lattice, under qemu-user,"
    exact_configure=(-DCMAKE_TOOLCHAIN_FILE=cmake/cross-toolchain.cmake "-DSPRINGS_CROSS_ARCH=$arch"
      -DSPRINGS_CROSS_EMULATE=ON -DSPRINGS_LATTICE_ONLY=ON -DSPRINGS_TESTS=ON)
    exact_runner=("$cross_qemu")
    exact_program=sim_test
    exact_target=sim_test
    apt_install googletest
    exactness "$test_builds/cross-$arch" -O0
    exact_title=""
  fi
  arch_package "$arch"
}

# Every architecture of scripts/arches.tsv but arm64, whose leg is above.
leg_cross() {
  local arch
  for arch in "${opt_in[@]}"; do
    cross_arch "$arch"
  done
}

leg_windows() {
  echo "== Windows build (mingw-w64), tested under wine"
  scripts/windows_test.sh
}

leg_fuzz() {
  echo "== Fuzzing"
  scripts/fuzz.sh
}

# Another Debian release, from this one: the tests of its SDL 1.2 (the package built there
# and installed into a fresh root of it among them) in a fresh root of SUITE, then this
# release's package installed into a fresh root of SUITE too. Not from inside SUITE itself.
other_release() {  # SUITE
  local suite=$1 release cache debs deb status=0
  # shellcheck disable=SC1091
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ "$release" = "$suite" ]; then
    echo "== This machine is $suite: the other legs test it"
    return 77
  fi
  scripts/deps.sh root
  echo "== Tests in a fresh $suite root"
  cache="${builds}build-deb/debootstrap-cache"
  SPRINGS_FUZZ_SECONDS=${SPRINGS_FUZZ_SECONDS:-30} tests/release/release_test.sh "$suite" "$cache" || status=$?
  [ "$status" -eq 0 ] || return "$status"
  echo "== This release's Debian package installed on $suite"
  debs=("${builds}"build-deb/springs_*.deb)
  if [ -f "${debs[0]}" ]; then deb=${debs[0]}; else deb=$(scripts/package.sh "${builds}build-deb"); fi
  SPRINGS_SUITE=$suite tests/package/install_test.sh "$deb" "$cache"
}
# Debian 13 (trixie), where SDL 1.2 is sdl12-compat over SDL 2.
leg_trixie() {
  other_release trixie
}
# Debian unstable (sid), where packages are uploaded and the next release is made: SDL 1.2 is
# sdl12-compat over sdl2-compat over SDL 3.
leg_sid() {
  other_release sid
}

passed=()
skipped=()
for leg in "${chosen[@]}"; do
  # Each leg in a shell of its own, which stops at its first failure. (Not as the left side of
  # ||, where set -e would hold for nothing inside.)
  started=$SECONDS
  set +e
  (
    set -e
    if is_opt_in "$leg"; then cross_arch "$leg" every; else "leg_$leg"; fi
  )
  status=$?
  set -e
  took="$((SECONDS - started)) s"
  case $status in
  0) passed+=("$leg ($took)") ;;
  77) skipped+=("$leg") ;;
  *)
    echo "== Leg $leg failed (status $status, after $took)" >&2
    exit 1
    ;;
  esac
done
summary=none
[ ${#passed[@]} -eq 0 ] || summary=$(printf '%s, ' "${passed[@]}")
echo "== Legs passed: ${summary%, }${skipped[*]:+; skipped: ${skipped[*]}}"
