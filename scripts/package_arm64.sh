#!/usr/bin/env bash
# Builds the Debian package for arm64 on an x86-64 Debian machine, as scripts/package.sh builds
# the machine's own (which calls this one for scripts/package.sh -a arm64), and checks it with
# lintian, which must report no error and no warning. The package, springs_VERSION_arm64.deb,
# lands in a folder of its own, with its .changes and .buildinfo; its path is printed on
# standard output, all else on standard error.
#
# Usage: scripts/package_arm64.sh [FOLDER]   (default: build-deb-arm64/, under SPRINGS_BUILD_PREFIX)
#
# None of the machine's packages is removed or replaced: the arm64 libraries and headers are
# unpacked into a folder (scripts/arm64_root.sh, into build-tests/arm64-root/, which the arm64
# tests use too), where CMake finds them through cmake/cross-toolchain.cmake, rather than
# installed.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
[ $# -le 1 ] || usage_error "Usage: scripts/package_arm64.sh [FOLDER]"
out=${1:-${builds}build-deb-arm64}
exec 3>&1 1>&2

# shellcheck source=scripts/package_lib.sh
. "$root/scripts/package_lib.sh"
# shellcheck source=scripts/arches.sh
. "$root/scripts/arches.sh"
arch_facts arm64
# The build's tools, as for the machine's own package (Build-Depends, for this machine).
install_build_tools
arm64_root="$test_builds/arm64-root"
"$root/scripts/arm64_root.sh" "$arm64_root"
arm64_root=$(cd "$arm64_root" && pwd)
stage_sources "$out"

# dpkg-shlibdeps learns which package each arm64 library comes from from the packages' symbols
# and shlibs files; the libraries are not installed, so it is shown them as it is shown those of
# a package being built beside this one: a folder in debian/ with the files in DEBIAN/. No
# package of that name is declared, so nothing is built from it.
libs="$stage/springs-$version/debian/arm64-libraries"
mkdir -p "$libs/DEBIAN"
cp "$arm64_root/control/symbols" "$arm64_root/control/shlibs" "$libs/DEBIAN/"
ln -s "$arm64_root/lib" "$arm64_root/usr" "$libs/"

# -d: the arm64 build dependencies are unpacked, not installed, so dpkg cannot see them.
# nocheck: the package's build builds and runs no tests (scripts/test.sh runs them under
# qemu-user).
options=$(build_options nocheck)
echo "== dpkg-buildpackage -a arm64 (DEB_BUILD_OPTIONS=$options)"
(cd "$stage/springs-$version" &&
  CC="$cross_prefix-gcc" CXX="$cross_prefix-g++" \
    CMAKE_TOOLCHAIN_FILE="$stage/springs-$version/cmake/cross-toolchain.cmake" \
    SPRINGS_CROSS_ROOT="$arm64_root" DEB_BUILD_OPTIONS=$options \
    dpkg-buildpackage -us -uc -b -a arm64 -d)
collect_built

echo "== lintian"
lint_changes "$out/springs_${version}_arm64.changes"
echo "$out/springs_${version}_arm64.deb" >&3
