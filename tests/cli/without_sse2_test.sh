#!/usr/bin/env bash
# A 32-bit x86 build on a processor without SSE2 (qemu-user's Pentium III): the program refuses
# it at start-up, before SDL or anything else, with the instruction set named and status 1,
# rather than give another lattice or stop at an illegal instruction.
#
# Usage: without_sse2_test.sh COMMAND...   (the program as the processor without SSE2 runs it)
set -u
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
"$@" >out.txt 2>err.txt
status=$?
failures=0
[ "$status" -eq 1 ] || { echo "FAIL: status $status, not 1"; failures=$((failures + 1)); }
[ ! -s out.txt ] || { echo "FAIL: standard output not empty:"; cat out.txt; failures=$((failures + 1)); }
expected="springs needs a processor with SSE2, which this one does not have"
[ "$(cat err.txt)" = "$expected" ] || {
  echo "FAIL: standard error is not '$expected':"
  cat err.txt
  failures=$((failures + 1))
}
[ "$failures" -eq 0 ] && echo "refused without SSE2, status 1"
[ "$failures" -eq 0 ]
