#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those missing.
# Usage: scripts/deps.sh run|test|fuzz|root|web|windows|windows-test
#        scripts/deps.sh compat DIR
#
# run: building the program and running it, with or without a display; test: building and
# running its tests and benchmarks (scripts/test.sh's release, sanitize, exact, compat, arm64
# and cross legs); fuzz: the fuzz targets (clang); root: making a fresh Debian root and using the
# package there (the package and trixie legs; scripts/package.sh installs the package's own
# build tools itself).
#
# scripts/deps.sh web installs what the web build needs: emscripten, ImageMagick (the page's
# icons), the two browsers its tests and benchmark drive, googletest's sources (the lattice's
# tests are built for wasm from them), node and npm where there are none, and then the
# project's npm packages (package-lock.json) into node_modules/ with npm ci.
#
# scripts/deps.sh compat DIR unpacks, without installing, the other SDL 1.2 implementation,
# sdl12-compat (the SDL 1.2 interface over SDL 2), into DIR/usr: its development package
# conflicts with the classic library's, which stays the installed one. The runtime libraries
# SDL 2 needs that this machine lacks are unpacked beside it.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
usage="Usage: scripts/deps.sh run|test|fuzz|root|web|windows|windows-test, or scripts/deps.sh compat DIR"

if [ "${1:-}" = compat ]; then
  [ $# -eq 2 ] || usage_error "$usage"
  dir=$2
  [ -e "$dir/unpacked" ] && exit 0
  # What installing the layer would bring that is not here yet, upgrades of installed
  # packages left out: the layer, SDL 2, and the libraries SDL 2 links to that are missing.
  # SDL 2 itself is always fetched, so that the layer finds it beside itself even where
  # another package (ffmpeg, for one) has installed it already.
  to_fetch() {
    apt-get -s install --no-install-recommends libsdl1.2-compat-dev 2>/dev/null |
      awk '$1 == "Inst" && $3 !~ /^\[/ && $2 != "libsdl2-2.0-0" { print $2 }'
    echo libsdl2-2.0-0
  }
  download() {
    local fetch
    fetch=$(to_fetch) && [ -n "$fetch" ] || return 1
    rm -rf "$dir"
    echo "Unpacking into $dir: ${fetch//$'\n'/ }"
    # shellcheck disable=SC2086
    download_debs "$dir" -- $fetch
  }
  # Old package lists may name versions the archive no longer has: renew them once.
  download || { apt_get update && download; }
  unpack_debs "$dir"
  # The layer loads SDL 2 when the program starts: everything SDL 2 links to must be found.
  sdl2=$(find "$dir/usr/lib" -name 'libSDL2-2.0.so.0' | head -n 1)
  libs=$(dirname "$sdl2")
  if [ -z "$sdl2" ] || LD_LIBRARY_PATH=$libs ldd "$sdl2" | grep -F 'not found'; then
    die "SDL 2 is missing or cannot be loaded from $dir"
  fi
  ls "$dir/debs" >"$dir/unpacked"
  exit 0
fi
[ $# -eq 1 ] || usage_error "$usage"

build=(cmake make g++ pkg-config libsdl1.2-dev)
# Recording the headless run's window, and making the recording a small GIF.
run=(ffmpeg gifsicle)
# Running headless needs a virtual X server, a way to close the window and a screenshot.
headless=(xvfb xauth xdotool x11-utils imagemagick libx11-dev)
case $1 in
run) packages=("${build[@]}" "${run[@]}" "${headless[@]}") ;;
test)
  packages=("${build[@]}" "${run[@]}" "${headless[@]}")
  packages+=(libgtest-dev libbenchmark-dev libxtst-dev libxdamage-dev)
  # The leak check needs valgrind; checking the files the Debian package installs, the
  # desktop entry's, AppStream's and the manual page's checkers.
  packages+=(valgrind desktop-file-utils appstream man-db groff-base)
  ;;
# Fuzzing needs clang with its fuzzer and sanitizer runtimes.
fuzz) packages=("${build[@]}" clang libclang-rt-dev) ;;
# A fresh root (debootstrap), and the user's own sprite made there (ImageMagick).
root) packages=(debootstrap imagemagick) ;;
web)
  packages=(cmake make emscripten chromium firefox-esr googletest imagemagick)
  # A node and npm of another origin than Debian's do as well.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
  ;;
# The build for 64-bit Windows (scripts/windows_build.sh): mingw-w64, dpkg-source to unpack
# SDL's source package, googletest's sources, zip for the package; its tests need wine, and a
# virtual X server with a way to find and read the program's window.
windows) packages=(cmake make g++-mingw-w64-x86-64-posix dpkg-dev googletest zip) ;;
windows-test)
  packages=(cmake make g++-mingw-w64-x86-64-posix dpkg-dev googletest zip)
  packages+=(wine64 wine xvfb xauth xdotool x11-utils imagemagick)
  ;;
*) usage_error "$usage" ;;
esac
apt_install "${packages[@]}"

# The npm packages, exactly as locked, whenever the lock is newer than what is installed.
if [ "$1" = web ]; then
  if ! [ "$root/node_modules/.package-lock.json" -nt "$root/package-lock.json" ]; then
    (cd "$root" && npm ci --no-audit --no-fund)
  fi
fi
