#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those missing.
# Usage: scripts/deps.sh run|test|web|windows|windows-test
#
# scripts/deps.sh web installs what the web build needs: emscripten, ImageMagick (the page's
# icons), the two browsers its tests and benchmark drive, googletest's sources (the lattice's tests are built for wasm from them),
# node and npm where there are none, and then the project's npm packages (package-lock.json)
# into node_modules/ with npm ci.
#
# scripts/deps.sh compat DIR unpacks, without installing, the other SDL 1.2 implementation,
# sdl12-compat (the SDL 1.2 interface over SDL 2), into DIR/usr: its development package
# conflicts with the classic library's, which stays the installed one. The runtime libraries
# SDL 2 needs that this machine lacks are unpacked beside it.
set -euo pipefail

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

if [ "${1:-}" = compat ]; then
  dir=${2:?usage: scripts/deps.sh compat DIR}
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
  # As root, apt would hand the download to its own user, who may not reach DIR.
  sandbox=()
  [ -z "$sudo" ] && sandbox=(-o APT::Sandbox::User=root)
  download() {
    local fetch
    fetch=$(to_fetch) && [ -n "$fetch" ] || return 1
    rm -rf "$dir"
    mkdir -p "$dir/debs"
    echo "Unpacking into $dir:" $fetch
    # shellcheck disable=SC2086
    (cd "$dir/debs" && apt-get -q "${sandbox[@]}" download $fetch)
  }
  # Old package lists may name versions the archive no longer has: renew them once.
  download || { $sudo apt-get -o DPkg::Lock::Timeout=600 update && download; }
  for deb in "$dir"/debs/*.deb; do
    dpkg-deb -x "$deb" "$dir"
  done
  # The layer loads SDL 2 when the program starts: everything SDL 2 links to must be found.
  sdl2=$(find "$dir/usr/lib" -name 'libSDL2-2.0.so.0' | head -n 1)
  libs=$(dirname "$sdl2")
  if [ -z "$sdl2" ] || LD_LIBRARY_PATH=$libs ldd "$sdl2" | grep -F 'not found'; then
    echo "SDL 2 is missing or cannot be loaded from $dir" >&2
    exit 1
  fi
  ls "$dir/debs" >"$dir/unpacked"
  exit 0
fi

packages=(cmake make g++ pkg-config libsdl1.2-dev)
# Recording the headless run's window, and making the recording a small GIF.
packages+=(ffmpeg gifsicle)
# Running headless needs a virtual X server, a way to close the window and a screenshot.
packages+=(xvfb xauth xdotool x11-utils imagemagick libx11-dev)
if [ "${1:-}" = web ]; then
  packages=(cmake make emscripten chromium firefox-esr googletest imagemagick)
  # A node and npm of another origin than Debian's do as well.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi
# The build for 64-bit Windows (scripts/windows_build.sh): mingw-w64, dpkg-source to unpack
# SDL's source package, googletest's sources, zip for the package; its tests need wine, and a
# virtual X server with a way to find and read the program's window.
if [ "${1:-}" = windows ] || [ "${1:-}" = windows-test ]; then
  packages=(cmake make g++-mingw-w64-x86-64-posix dpkg-dev googletest zip)
  [ "$1" = windows-test ] && packages+=(wine64 wine xvfb xauth xdotool x11-utils imagemagick)
fi
if [ "${1:-}" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev libxtst-dev libxdamage-dev)
  # Fuzzing needs clang with its fuzzer and sanitizer runtimes; the leak check needs valgrind.
  packages+=(clang libclang-rt-dev valgrind)
  # Checking the files the Debian package installs, and installing it into a fresh Debian root.
  packages+=(desktop-file-utils appstream man-db groff-base debootstrap)
fi

missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Another install may hold dpkg's lock (a second build in the same machine): wait for it.
  $sudo apt-get -o DPkg::Lock::Timeout=600 update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

# The npm packages, exactly as locked, whenever the lock is newer than what is installed.
if [ "${1:-}" = web ]; then
  root="$(cd "$(dirname "$0")/.." && pwd)"
  if ! [ "$root/node_modules/.package-lock.json" -nt "$root/package-lock.json" ]; then
    (cd "$root" && npm ci --no-audit --no-fund)
  fi
fi
