# shellcheck shell=bash disable=SC2034,SC2154  # its variables are its users'
# The facts of an architecture the project is cross-built for, from scripts/arches.tsv (one
# line each). Sourced.
#
#   arch_facts ARCH  sets cross_prefix (of the cross compiler: PREFIX-g++), cross_multiarch
#                    (the libraries' folder: usr/lib/MULTIARCH), cross_processor (CMake's
#                    name), cross_loader (the dynamic loader, from the root), cross_qemu (the
#                    qemu-user program), cross_fused (the fused multiply-add mnemonics, an
#                    extended regular expression), cross_fuse_flags (the flags that let the
#                    compiler fuse, empty for none) and cross_release (the Debian release its
#                    libraries come from, empty for the machine's own); returns 1 for an
#                    architecture not listed.
#   cross_arches     prints the architectures listed, one a line.
arches_table="$(dirname "${BASH_SOURCE[0]}")/arches.tsv"

arch_facts() {  # ARCH
  local name
  while IFS=$'\t' read -r name cross_prefix cross_multiarch cross_processor cross_loader \
    cross_qemu cross_fused cross_fuse_flags cross_release; do
    [ "$cross_fuse_flags" = - ] && cross_fuse_flags=""
    [ "$cross_release" = - ] && cross_release=""
    [ "$name" = "$1" ] && return 0
  done < <(grep -v '^#' "$arches_table")
  echo "$1 is not among the architectures of $arches_table" >&2
  return 1
}

cross_arches() {
  grep -v '^#' "$arches_table" | cut -f 1
}
