#!/usr/bin/env bash
# The zip for Windows as a user gets it: the files it holds, a 64-bit console program that needs
# no DLL but SDL.dll and Windows' own, and the program starting from the unpacked folder alone
# (under wine, in the WINEPREFIX and DISPLAY of the environment).
#
# Usage: zip_test.sh ZIP
set -u
zip=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/windows/wine.sh
. "$(dirname "$0")/wine.sh"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

unzip -q "$zip" -d "$work" || fail "unzip failed"
folder="$work/$(basename "$zip" .zip)"
files=$(cd "$folder" && ls | tr '\n' ' ')
[ "$files" = "LICENSE.txt README.txt SDL-LICENSE.txt SDL.dll icon.bmp springs.exe " ] ||
  fail "the zip holds: $files"

headers=$(x86_64-w64-mingw32-objdump -p "$folder/springs.exe")
grep -q 'file format pei-x86-64' <<<"$headers" || fail "springs.exe is no x86-64 program"
grep -Eq '^Subsystem[[:space:]]+0*3[[:space:]]' <<<"$headers" || fail "springs.exe is no console program"
for dll in $(x86_64-w64-mingw32-objdump -p "$folder/springs.exe" "$folder/SDL.dll" |
  awk '/DLL Name:/ { print $3 }' | sort -u); do
  case ${dll,,} in
  sdl.dll | kernel32.dll | msvcrt.dll | user32.dll | gdi32.dll | advapi32.dll | winmm.dll) ;;
  *) fail "the programs need $dll, which is neither SDL nor Windows' own" ;;
  esac
done
grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$folder/SDL-LICENSE.txt" || fail "SDL-LICENSE.txt is no LGPL"
grep -q 'Version 2.1' "$folder/SDL-LICENSE.txt" || fail "SDL-LICENSE.txt is not version 2.1"
grep -q 'apt-get source libsdl1.2=' "$folder/README.txt" || fail "README.txt does not say where SDL's source is"

# The program starts from these files alone: it reads its arguments and ends with the usage line.
start_unpacked() {
  (cd "$folder" && wine springs.exe -nope >out.raw 2>err.raw)
  status=$?
}
with_wine_retry "$folder/err.raw" start_unpacked
[ "$status" -eq 1 ] || fail "springs.exe -nope: exit status $status, expected 1"
grep -Eq '^Usage: .*springs\.exe \[' "$folder/err.raw" ||
  fail "springs.exe -nope: $(cat "$folder/err.raw")"

[ "$failures" -eq 0 ]
