#!/usr/bin/env bash
# Gets an x86-64 Debian machine ready to build for ARCH, an architecture of scripts/arches.tsv
# (arm64 for a Raspberry Pi 4 or 5 with 64-bit Debian or Raspberry Pi OS, riscv64, s390x...),
# and to run what it built under qemu-user.
#
# Usage: scripts/arch_root.sh DIR ARCH   (ARCH: Debian's name for it)
#
# Installs the cross compiler and qemu-user, the machine's own packages, where they are missing.
# ARCH's libraries and headers the build links to are not installed: libsdl1.2-dev:arm64
# cannot be installed beside the machine's libsdl1.2-dev, and installing it would remove that
# one. They are fetched with an apt of their own (its package lists and its record of what is
# installed in DIR/apt) and unpacked into DIR, which then holds usr/include, usr/lib/MULTIARCH
# (ARCH's multiarch folder, in scripts/arches.tsv) and the C library that runs the programs
# under qemu. The packages come from the archives of the machine's own apt sources, or, for an
# architecture whose libraries come from another Debian release (the table's last column:
# riscv64's from Debian 13), from the same archive's release of that name. DIR/control holds
# the unpacked libraries' symbols and shlibs files, for dpkg-shlibdeps. Nothing outside DIR
# changes but the installed tools.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/arches.sh
. "$root/scripts/arches.sh"
[ $# -eq 2 ] || usage_error "Usage: scripts/arch_root.sh DIR ARCH"
dir=$1
arch=$2
arch_facts "$arch" || usage_error "Usage: scripts/arch_root.sh DIR ARCH (ARCH: $(cross_arches | paste -sd ' '))"

apt_install "g++-$cross_prefix" "binutils-$cross_prefix" qemu-user

# What was unpacked is kept: the list of packages is the same from run to run.
[ -e "$dir/unpacked" ] && exit 0

# What runs (the program's libraries, the tests' X libraries, with everything they need down to
# the C library), and the development files the build reads, without their own dependencies:
# those would bring other development packages by the dozen and a compiler toolchain. From
# Debian 13 on, libsdl1.2debian and libsdl1.2-dev are built from sdl12-compat, under the classic
# library's names; its libSDL-1.2.so.0 loads SDL 2 (libsdl2-2.0-0, which it depends on) when the
# program starts.
runtime=(libsdl1.2debian libstdc++6 libxtst6 libxdamage1)
development=(libsdl1.2-dev libgtest-dev libx11-dev libxext-dev libxtst-dev libxi-dev
  libxdamage-dev libxfixes-dev x11proto-dev)

rm -rf "$dir"
mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/apt/sources.list.d" \
  "$dir/debs"
dir=$(cd "$dir" && pwd)
: >"$dir/apt/status"
# apt's options for ARCH's packages: the architecture, and a state of their own.
arch_apt=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch"
  -o Dir::State::Lists="$dir/apt/lists" -o Dir::State::status="$dir/apt/status"
  -o Dir::Cache="$dir/apt/cache")
# shellcheck disable=SC1091
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
other_release=""
[ "$cross_release" = "$host_release" ] || other_release=$cross_release
if [ -n "$other_release" ]; then
  # Sources of their own: the release's main component, from the archive apt's configuration
  # names for it, or else for this machine's release (Debian's archive holds both, and a
  # release's keyring knows the next one's key).
  # shellcheck source=scripts/apt_mirror.sh
  . "$root/scripts/apt_mirror.sh"
  read -r uri keyring < <({ find_mirror "$other_release"; [ -z "$host_release" ] ||
    find_mirror "$host_release"; } | head -n 1) || true
  [ -n "${uri:-}" ] ||
    die "apt's configuration names no archive of Debian packages for $other_release or $host_release"
  echo "deb${keyring:+ [signed-by=$keyring]} $uri $other_release main" >"$dir/apt/sources.list"
  arch_apt+=(-o Dir::Etc::SourceList="$dir/apt/sources.list"
    -o Dir::Etc::SourceParts="$dir/apt/sources.list.d")
fi
apt-get -q "${apt_user[@]}" "${arch_apt[@]}" update >&2

fetch=$(apt-get -q "${apt_user[@]}" "${arch_apt[@]}" -s install --no-install-recommends "${runtime[@]}" |
  awk '$1 == "Inst" { print $2 }')
# googletest's sources too, from another release: see below.
[ -z "$other_release" ] || development+=(googletest)
# shellcheck disable=SC2086
download_debs "$dir" "${arch_apt[@]}" -- $fetch "${development[@]}" >&2
unpack_debs "$dir"

# Another release's static libraries hold objects of its own, newer compiler and assembler,
# which this machine's cross linker may not read: binutils 2.40's riscv64 ld crashes on Debian
# 13's libgtest.a (whose objects name ISA extensions it does not know). The shared libraries
# link as they are. googletest, the one static library the build links, is built again by the
# cross compiler from that release's own sources (its googletest package, of the headers'
# version), with the options its build gives it (GTEST_HAS_PTHREAD, -pthread, as its CMake
# files tell the programs that link it), in place of the release's.
if [ -n "$other_release" ]; then
  gtest="$dir/usr/src/googletest/googletest"
  [ -f "$gtest/src/gtest-all.cc" ] || die "googletest's sources are missing from $dir"
  echo "Building googletest $(dpkg-deb -f "$dir"/debs/googletest_*.deb Version) for $arch" >&2
  mkdir -p "$dir/gtest"
  compilers=()
  for part in gtest-all gtest_main; do
    "$cross_prefix-g++" -std=c++17 -O2 -DGTEST_HAS_PTHREAD=1 -pthread -I"$gtest/include" \
      -I"$gtest" -c "$gtest/src/$part.cc" -o "$dir/gtest/$part.o" &
    compilers+=($!)
  done
  for pid in "${compilers[@]}"; do
    wait "$pid" || die "googletest did not build for $arch"
  done
  for part in gtest:gtest-all gtest_main:gtest_main; do
    rm -f "$dir/usr/lib/$cross_multiarch/lib${part%%:*}.a"
    "$cross_prefix-ar" rcs "$dir/usr/lib/$cross_multiarch/lib${part%%:*}.a" "$dir/gtest/${part#*:}.o"
  done
fi

# The library packages' symbols and shlibs files, which dpkg-shlibdeps would read from the
# packages' installed control files, gathered in DIR/control for a cross-built package's build.
mkdir -p "$dir/control"
for deb in "$dir"/debs/*.deb; do
  for file in symbols shlibs; do
    (dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - "./$file" 2>/dev/null || true) \
      >>"$dir/control/$file"
  done
done
# Where every package keeps its files under usr/ (merged /usr), lib is usr/lib, as on the Pi.
[ -e "$dir/lib" ] || ln -s usr/lib "$dir/lib"
# A loader linked by an absolute path (ppc64el's lib64/ld64.so.2) is linked to the folder's.
loader_target=$(readlink "$dir/$cross_loader" || true)
case $loader_target in
/*) ln -sfn "$dir$loader_target" "$dir/$cross_loader" ;;
esac
for lib in "$cross_loader" "usr/lib/$cross_multiarch/libSDL.so"; do
  [ -e "$dir/$lib" ] || die "$dir/$lib is missing after unpacking"
done
ls "$dir/debs" >"$dir/unpacked"
