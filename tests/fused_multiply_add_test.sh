#!/usr/bin/env bash
# Usage: fused_multiply_add_test.sh OBJDUMP libsprings_sim.a
# Fails if the step's code holds a fused multiply-add, which rounds a * b + c once where the
# step rounds the product and the sum each: the build's -ffp-contract=off must have reached
# every file, whatever flags came before it. The instructions: x86's FMA3 and FMA4 (vfmadd...,
# vfnmsub...), and those of every architecture the project is cross-built for, from
# scripts/arches.tsv (arm64's scalar fmadd, fmsub, fnmadd, fnmsub and vector fmla, fmls).
set -euo pipefail
# shellcheck source=scripts/arches.sh
. "$(dirname "$0")/../scripts/arches.sh"
listing=$("$1" -d --no-show-raw-insn "$2")
# A listing without the step's own functions would prove nothing.
if ! grep -q 'StepSpringsAs.*>:$' <<<"$listing"; then
  echo "no StepSpringsAs in the listing of $2" >&2
  exit 1
fi
mnemonic='vfn?m(add|sub)[a-z0-9]*'
for arch in $(cross_arches); do
  arch_facts "$arch"
  mnemonic+="|$cross_fused"
done
mnemonic="($mnemonic)"
fused=$(grep -E $'^\\s+[0-9a-f]+:\\s+'"$mnemonic"$'\\s' <<<"$listing" || true)
if [ -n "$fused" ]; then
  echo "$(wc -l <<<"$fused") fused multiply-add instruction(s) in $2:" >&2
  echo "$fused" >&2
  exit 1
fi
echo "no fused multiply-add in $(grep -c $'^\\s\\+[0-9a-f]\\+:' <<<"$listing") instructions of $2"
