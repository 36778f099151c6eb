#!/usr/bin/env bash
# Builds the Debian package with Debian's own tools (debhelper, from debian/), the source
# package (.dsc) and the binary one (.deb), and checks both with lintian, which must report no
# error and no warning. Installs what the build needs first, on Debian 12 or 13 alike.
# The package, springs_VERSION_ARCH.deb, lands in a folder of its own, with the source package,
# .changes and .buildinfo; its path is printed on standard output, all else on standard error.
# The user's DEB_BUILD_OPTIONS are honoured; without a parallel= of theirs, the build uses
# every processor.
#
# Usage: scripts/package.sh [FOLDER]   (default: build-deb/, under SPRINGS_BUILD_PREFIX)
set -euo pipefail

# scripts/package.sh -a arm64 [FOLDER] builds the package for arm64 (a Raspberry Pi) on an x86-64
# machine instead: scripts/package_arm64.sh (default folder build-deb-arm64/). scripts/package.sh
# -a win64 [FOLDER] builds the zip for 64-bit Windows, into build-win64/ by default, and prints
# its path (scripts/windows_package.sh).
if [ "${1:-}" = -a ]; then
  case ${2:-} in
  arm64) exec "$(dirname "$0")/package_arm64.sh" "${@:3}" ;;
  win64) exec "$(dirname "$0")/windows_package.sh" "${@:3}" ;;
  *)
    echo "scripts/package.sh -a: arm64 and win64 are the architectures built here, not '${2:-}'" >&2
    exit 2
    ;;
  esac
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
"$root/scripts/copy_sources.sh" "$stage/springs-$version"

options=${DEB_BUILD_OPTIONS:-}
[[ " $options " =~ [[:space:]]parallel= ]] || options="${options:+$options }parallel=$(nproc)"
echo "== dpkg-buildpackage -us -uc (DEB_BUILD_OPTIONS=$options)"
(cd "$stage/springs-$version" && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc)

built() {  # FOLDER: what dpkg-buildpackage writes there
  ls -d "$1"/springs*.deb "$1/springs_$version.dsc" "$1/springs_$version.tar."* \
    "$1"/springs_*.changes "$1"/springs_*.buildinfo 2>/dev/null || true
}
built "$out" | xargs -r rm -f
built "$stage" | xargs -r mv -t "$out/"
rm -rf "$stage"

# A lintian older than the package's Standards-Version (Debian 12's knows Debian Policy up to
# 4.6.2) can only say that it is newer than the Policy it knows: that is no fault of the package.
suppress=()
standards=$(sed -n 's/^Standards-Version: *//p' "$root/debian/control")
known=/usr/share/lintian/data/debian-policy/releases.json  # versions of four parts: 4.7.2.0
if ! grep -qE "\"version\" *: *\"${standards//./\\.}(\\.[0-9]+)*\"" "$known" 2>/dev/null; then
  echo "lintian $(lintian --print-version) predates Debian Policy $standards: newer-standards-version left out"
  suppress=(--suppress-tags newer-standards-version)
fi
echo "== lintian (the source package, the package, the build's records)"
lintian --fail-on error,warning --info "${suppress[@]}" "$out/springs_${version}_${arch}.changes"
echo "lintian: no errors, no warnings"
echo "$out/springs_${version}_${arch}.deb" >&3
