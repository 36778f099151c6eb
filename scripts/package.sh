#!/usr/bin/env bash
# Builds the Debian package with Debian's own tools (debhelper, from debian/), the source
# package (.dsc) and the binary one (.deb), and checks both with lintian, which must report no
# error and no warning. Installs what the build needs first, on Debian 12 or 13 alike.
# The package, springs_VERSION_ARCH.deb, lands in a folder of its own, with the source package,
# .changes and .buildinfo; its path is printed on standard output, all else on standard error.
# The user's DEB_BUILD_OPTIONS are honoured; without a parallel= of theirs, the build uses
# every processor (SPRINGS_JOBS).
#
# Usage: scripts/package.sh [FOLDER]   (default: build-deb/, under SPRINGS_BUILD_PREFIX)
set -euo pipefail

# scripts/package.sh -a ARCH [FOLDER] builds the package for ARCH, another architecture of
# scripts/arches.tsv (arm64 for a Raspberry Pi, i386, armhf, s390x, ppc64el, riscv64), on an
# x86-64 machine instead: scripts/package_cross.sh (default folder build-deb-ARCH/).
# scripts/package.sh -a win64 [FOLDER] builds the zip for 64-bit Windows, into build-win64/ by
# default, and prints its path (scripts/windows_package.sh).
if [ "${1:-}" = -a ]; then
  # shellcheck source=scripts/arches.sh
  . "$(dirname "$0")/arches.sh"
  case ${2:-} in
  win64) exec "$(dirname "$0")/windows_package.sh" "${@:3}" ;;
  *)
    if [ -n "${2:-}" ] && cross_arches | grep -qxF -- "$2"; then
      exec "$(dirname "$0")/package_cross.sh" "${@:2}"
    fi
    echo "scripts/package.sh -a: $(cross_arches | paste -sd ' ') and win64 are the architectures built here, not '${2:-}'" >&2
    exit 2
    ;;
  esac
fi
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
[ $# -le 1 ] || usage_error "Usage: scripts/package.sh [FOLDER] | -a ARCH [FOLDER]"
out=${1:-${builds}build-deb}
exec 3>&1 1>&2

# shellcheck source=scripts/package_lib.sh
. "$root/scripts/package_lib.sh"
install_build_tools
stage_sources "$out"
arch=$(dpkg --print-architecture)

options=$(build_options)
echo "== dpkg-buildpackage -us -uc (DEB_BUILD_OPTIONS=$options)"
(cd "$stage/springs-$version" && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc)
collect_built

echo "== lintian (the source package, the package, the build's records)"
lint_changes "$out/springs_${version}_${arch}.changes"
echo "$out/springs_${version}_${arch}.deb" >&3
