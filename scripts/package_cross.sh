#!/usr/bin/env bash
# Builds the Debian package for ARCH, another architecture of scripts/arches.tsv (arm64 for a
# Raspberry Pi, i386, armhf, s390x, ppc64el, riscv64), on an x86-64 Debian machine, as
# scripts/package.sh builds the machine's own (which calls this one for scripts/package.sh -a
# ARCH), and checks it with lintian, which must report no error and no warning. The package,
# springs_VERSION_ARCH.deb, lands in a folder of its own, with its .changes and .buildinfo; its
# path is printed on standard output, all else on standard error.
#
# Usage: scripts/package_cross.sh ARCH [FOLDER]   (default: build-deb-ARCH/, under SPRINGS_BUILD_PREFIX)
#
# None of the machine's packages is removed or replaced: ARCH's libraries and headers are
# unpacked into a folder (scripts/arch_root.sh, into build-tests/ARCH-root/, which the tests
# under qemu-user use too), where CMake finds them through cmake/cross-toolchain.cmake, rather
# than installed. They are those of the Debian release the table names for ARCH: riscv64's
# package is built against Debian 13's (trixie) libraries, sdl12-compat among them, and needs
# Debian 13 or later.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/arches.sh
. "$root/scripts/arches.sh"
usage="Usage: scripts/package_cross.sh ARCH [FOLDER]   (ARCH: $(cross_arches | paste -sd ' '))"
case $# in 1 | 2) ;; *) usage_error "$usage" ;; esac
arch=$1
arch_facts "$arch" 2>/dev/null || usage_error "$usage"
out=${2:-${builds}build-deb-$arch}
exec 3>&1 1>&2

# shellcheck source=scripts/package_lib.sh
. "$root/scripts/package_lib.sh"
# The build's tools, as for the machine's own package (Build-Depends, for this machine).
install_build_tools
arch_root="$test_builds/$arch-root"
"$root/scripts/arch_root.sh" "$arch_root" "$arch"
arch_root=$(cd "$arch_root" && pwd)
stage_sources "$out"

# dpkg-shlibdeps learns which package each of ARCH's libraries comes from from the packages'
# symbols and shlibs files; the libraries are not installed, so it is shown them as it is shown
# those of a package being built beside this one: a folder in debian/ with the files in
# DEBIAN/. No package of that name is declared, so nothing is built from it.
libs="$stage/springs-$version/debian/$arch-libraries"
mkdir -p "$libs/DEBIAN"
cp "$arch_root/control/symbols" "$arch_root/control/shlibs" "$libs/DEBIAN/"
ln -s "$arch_root/lib" "$arch_root/usr" "$libs/"

# -d: ARCH's build dependencies are unpacked, not installed, so dpkg cannot see them.
# nocheck: the package's build builds and runs no tests (scripts/test.sh runs them under
# qemu-user).
options=$(build_options nocheck)
echo "== dpkg-buildpackage -a $arch (DEB_BUILD_OPTIONS=$options)"
(cd "$stage/springs-$version" &&
  CC="$cross_prefix-gcc" CXX="$cross_prefix-g++" \
    CMAKE_TOOLCHAIN_FILE="$stage/springs-$version/cmake/cross-toolchain.cmake" \
    SPRINGS_CROSS_ARCH="$arch" SPRINGS_CROSS_ROOT="$arch_root" DEB_BUILD_OPTIONS=$options \
    dpkg-buildpackage -us -uc -b -a "$arch" -d)
collect_built

echo "== lintian"
lint_changes "$out/springs_${version}_$arch.changes"
echo "$out/springs_${version}_$arch.deb" >&3
