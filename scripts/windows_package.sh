#!/usr/bin/env bash
# Builds the zip for 64-bit Windows, springs-VERSION-win64.zip, and prints its path on standard
# output, all else on standard error: springs.exe and SDL.dll (scripts/windows_build.sh), the
# sample sprite as icon.bmp, a README.txt for a Windows user (src/windows/README.txt), the
# licence of springs and SDL's (LGPL 2.1), in one folder, springs-VERSION-win64/. Run by
# scripts/package.sh -a win64.
#
# Usage: scripts/windows_package.sh [FOLDER]   (default: build-win64/, under SPRINGS_BUILD_PREFIX)
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
exec 3>&1 1>&2
"$root/scripts/windows_build.sh" Release
build="${builds}build-win64"
build=$(cd "$build" && pwd)
out=${1:-$build}
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="springs-$version-win64"
sdl_source=$(cat "$build/sdl/built")  # libsdl1.2_VERSION
stage="$out/stage"
rm -rf "$stage"
mkdir -p "$stage/$name"
cp "$build/springs.exe" "$build/SDL.dll" "$stage/$name/"
# Without their debugging sections, which a user has no use for.
x86_64-w64-mingw32-strip "$stage/$name/springs.exe" "$stage/$name/SDL.dll"
cp "$root/assets/icon.bmp" "$stage/$name/icon.bmp"
# The project's licence: its own file where there is one, else the package's statement of it.
if [ -f "$root/LICENSE" ]; then
  cp "$root/LICENSE" "$stage/$name/LICENSE.txt"
else
  cp "$root/debian/copyright" "$stage/$name/LICENSE.txt"
fi
cp "$(find "$build/sdl/source" -mindepth 2 -maxdepth 2 -name COPYING)" "$stage/$name/SDL-LICENSE.txt"
sed -e "s|@VERSION@|$version|g" \
  -e "s|@SDL_SOURCE@|${sdl_source%%_*} version ${sdl_source#*_}|g" \
  -e "s|@SDL_PACKAGE@|${sdl_source%%_*}=${sdl_source#*_}|g" \
  -e "s|@SDL_CONFIGURE@|configure $(cat "$build/sdl/options")|g" \
  "$root/src/windows/README.txt" >"$stage/$name/README.txt"
# Windows' own line ends in the texts, for Notepad and its kind.
for text in README.txt LICENSE.txt SDL-LICENSE.txt; do
  sed -i 's/\r*$/\r/' "$stage/$name/$text"
done

rm -f "$out/$name.zip"
(cd "$stage" && zip -q -X -r "$out/$name.zip" "$name")
rm -rf "$stage"
unzip -l "$out/$name.zip"
echo "$out/$name.zip" >&3
