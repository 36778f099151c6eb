#!/usr/bin/env bash
# Usage: fused_multiply_add_test.sh OBJDUMP libsprings_sim.a UNGUARDED_OBJECTS
# Fails if the step's code holds a fused multiply-add, which rounds a * b + c once where the
# step rounds the product and the sum each: the build's -ffp-contract=off must have reached
# every file, whatever flags came before it. The instructions: x86's FMA3 and FMA4 (vfmadd...,
# vfnmsub...), and those of every architecture the project is cross-built for, from
# scripts/arches.tsv (arm64's fmadd and fmla, armhf's vfma.f64, s390x's madbr, ppc64el's fmadd
# and xsmaddmdp, riscv64's fmadd.d...).
#
# UNGUARDED_OBJECTS, a list with semicolons between its files (as CMake writes a list), are the
# step compiled without the guard (-ffp-contract=fast), where
# the compiler fuses: the test fails unless it finds fused instructions there, so that it cannot
# pass by not knowing the target's mnemonics or by misreading its listing.
set -euo pipefail
# shellcheck source=scripts/arches.sh
. "$(dirname "$0")/../scripts/arches.sh"
[ $# -eq 3 ] || {
  echo "Usage: fused_multiply_add_test.sh OBJDUMP libsprings_sim.a UNGUARDED_OBJECTS" >&2
  exit 2
}
objdump=$1
archive=$2
IFS=';' read -ra unguarded_objects <<<"$3"
listing=$("$objdump" -d --no-show-raw-insn "$archive")
# A listing without the step's own functions would prove nothing.
if ! grep -q 'StepSpringsAs.*>:$' <<<"$listing"; then
  echo "no StepSpringsAs in the listing of $archive" >&2
  exit 1
fi
mnemonic='vfn?m(add|sub)[a-z0-9]*'
for arch in $(cross_arches); do
  arch_facts "$arch"
  mnemonic+="|$cross_fused"
done
mnemonic="($mnemonic)"
fused_in() {  # LISTING: its fused instructions, one a line
  grep -E $'^\\s+[0-9a-f]+:\\s+'"$mnemonic"$'\\s' <<<"$1" || true
}

unguarded=$(fused_in "$("$objdump" -d --no-show-raw-insn "${unguarded_objects[@]}")")
if [ -z "$unguarded" ]; then
  echo "no fused multiply-add found in the step compiled without the guard (${unguarded_objects[*]}):" \
    "the test does not know this target's instructions" >&2
  exit 1
fi
echo "without the guard: $(wc -l <<<"$unguarded") fused multiply-add instruction(s):" \
  "$(awk '{ print $2 }' <<<"$unguarded" | sort | uniq -c | awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }')"

fused=$(fused_in "$listing")
if [ -n "$fused" ]; then
  echo "$(wc -l <<<"$fused") fused multiply-add instruction(s) in $archive:" >&2
  echo "$fused" >&2
  exit 1
fi
echo "no fused multiply-add in $(grep -c $'^\\s\\+[0-9a-f]\\+:' <<<"$listing") instructions of $archive"
