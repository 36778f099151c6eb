#!/usr/bin/env bash
# Builds the Debian package with Debian's own tools (debhelper, from debian/) and checks it
# with lintian, which must report no error and no warning. Installs what the build needs first.
# The package, springs_VERSION_ARCH.deb, lands in a folder of its own, with its .changes and
# .buildinfo; its path is printed on standard output, all else on standard error.
#
# Usage: scripts/package.sh [FOLDER]   (default: build-deb/, under SPRINGS_BUILD_PREFIX)
set -euo pipefail

# scripts/package.sh -a win64 [FOLDER] builds the zip for 64-bit Windows instead, into
# build-win64/ by default, and prints its path (scripts/windows_package.sh).
if [ "${1:-}" = -a ] && [ "${2:-}" = win64 ]; then
  exec "$(dirname "$0")/windows_package.sh" "${@:3}"
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
out=${1:-${SPRINGS_BUILD_PREFIX:-$root/}build-deb}
exec 3>&1 1>&2

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
apt_get() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"
}
# The build's own dependencies come from debian/control's Build-Depends (with build-essential).
if ! command -v dpkg-checkbuilddeps >/dev/null || ! command -v lintian >/dev/null ||
  ! (cd "$root" && dpkg-checkbuilddeps) 2>/dev/null; then
  apt_get update
  apt_get install -y --no-install-recommends dpkg-dev lintian
  (cd "$root" && apt_get build-dep -y --no-install-recommends ./)
fi

# dpkg-buildpackage builds in the tree it is given and writes next to it: a copy of the
# sources, without build folders, in a folder of its own.
version=$(cd "$root" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage="$out/stage"
rm -rf "$stage"
mkdir -p "$stage/springs-$version"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # What git tracks or would track: no build folders, nothing ignored.
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) |
    tar -xf - -C "$stage/springs-$version"
else
  (cd "$root" && tar --exclude='./build*' --exclude=./node_modules -cf - .) |
    tar -xf - -C "$stage/springs-$version"
fi

echo "== dpkg-buildpackage"
(cd "$stage/springs-$version" &&
  DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b)

rm -f "$out"/springs*.deb "$out"/springs_*.changes "$out"/springs_*.buildinfo
mv "$stage"/springs*.deb "$stage"/springs_*.changes "$stage"/springs_*.buildinfo "$out/"
rm -rf "$stage"

echo "== lintian"
lintian --fail-on error,warning --info "$out/springs_${version}_${arch}.changes"
echo "lintian: no errors, no warnings"
echo "$out/springs_${version}_${arch}.deb" >&3
