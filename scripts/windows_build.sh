#!/usr/bin/env bash
# Builds the program for 64-bit Windows with Debian's mingw-w64 into build-win64/ (under
# SPRINGS_BUILD_PREFIX, as for scripts/test.sh): build-win64/springs.exe with SDL.dll beside
# it, and the tests that ctest in build-win64/ runs under wine (tests/windows/). Installs what
# is missing first (scripts/deps.sh windows).
#
# SDL 1.2 for Windows is built from Debian's own source package, fetched with apt-get source
# through a private apt configuration in build-win64/sdl/apt/ that reads the sources of this
# machine's release (the machine's apt configuration stays as it is): the library alone, built
# so that the program writes to the standard output and error it was started with, not to
# stdout.txt and stderr.txt. It is built once and kept in build-win64/sdl/ for the next builds.
#
# Usage: scripts/windows_build.sh [Release|Debug]   (default Release)
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
"$root/scripts/deps.sh" windows
build="${builds}build-win64"
mkdir -p "$build"
build=$(cd "$build" && pwd)
sdl="$build/sdl"
host=x86_64-w64-mingw32

# The source of Debian packages for this machine's release in apt's own configuration, as a
# deb-src line for its main component, which holds libsdl1.2.
# shellcheck source=scripts/apt_mirror.sh
. "$root/scripts/apt_mirror.sh"
source_lines() {
  local suite uri keyring
  # shellcheck disable=SC1091
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$suite" ] || return 0
  read -r uri keyring < <(find_mirror "$suite" | head -n 1) || return 0
  echo "deb-src${keyring:+ [signed-by=$keyring]} $uri $suite main"
}

build_sdl() {
  rm -rf "$sdl"
  mkdir -p "$sdl/apt/lists/partial" "$sdl/apt/cache/archives/partial" "$sdl/apt/sources.list.d" \
    "$sdl/source" "$sdl/build"
  source_lines >"$sdl/apt/sources.list"
  if ! [ -s "$sdl/apt/sources.list" ]; then
    echo "apt's configuration names no source of Debian packages for this release" >&2
    exit 1
  fi
  # Lists and downloads of its own, and only the sources above; the rest of apt's configuration
  # (proxies, say) as this machine has it. As root, apt would hand the download to its own user,
  # who may not reach the folder.
  cat >"$sdl/apt/apt.conf" <<EOF
Dir::Etc::SourceList "$sdl/apt/sources.list";
Dir::Etc::SourceParts "$sdl/apt/sources.list.d";
Dir::State::Lists "$sdl/apt/lists";
Dir::Cache "$sdl/apt/cache";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
EOF
  [ -z "$sudo" ] && echo 'APT::Sandbox::User "root";' >>"$sdl/apt/apt.conf"
  echo "== SDL 1.2 from Debian's source package, for $host"
  APT_CONFIG="$sdl/apt/apt.conf" apt-get -q update >"$sdl/apt/update.log" 2>&1 ||
    { cat "$sdl/apt/update.log" >&2; exit 1; }
  (cd "$sdl/source" && APT_CONFIG="$sdl/apt/apt.conf" apt-get -q source libsdl1.2 >../source.log 2>&1) ||
    { cat "$sdl/source.log" >&2; exit 1; }
  local src options=(--host=$host --disable-static --disable-stdio-redirect)
  src=$(find "$sdl/source" -mindepth 1 -maxdepth 1 -type d -name 'libsdl1.2-*')
  # Only the library: SDL's Makefile builds no test or sample program. The options are kept
  # for the package's README.txt.
  echo "${options[*]}" >"$sdl/options"
  (cd "$sdl/build" &&
    "$src/configure" "${options[@]}" CC=$host-gcc-posix --prefix="$sdl/prefix" >configure.log 2>&1 &&
    make -j "$jobs" >make.log 2>&1 && make install >install.log 2>&1) || {
    echo "SDL's build failed: see $sdl/build/*.log" >&2
    exit 1
  }
  basename "$(find "$sdl/source" -maxdepth 1 -name '*.dsc')" .dsc >"$sdl/built"
}
[ -s "$sdl/built" ] && [ -s "$sdl/options" ] && [ -f "$sdl/prefix/bin/SDL.dll" ] || build_sdl

cmake -S "$root" -B "$build" "-DCMAKE_TOOLCHAIN_FILE=$root/src/windows/toolchain.cmake" \
  "-DSPRINGS_SDL_PREFIX=$sdl/prefix" "-DCMAKE_BUILD_TYPE=${1:-Release}" -DSPRINGS_TESTS=ON \
  -DSPRINGS_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
