#!/usr/bin/env bash
# Usage: avx_linkage_test.sh libsprings_sim.a
# Fails if the archive's member compiled with AVX enabled (spring_step_avx.cpp) defines any
# symbol that other files could link to, strong or weak, other than StepAvx.
set -euo pipefail
listing=$(nm -A --defined-only "$1")
if ! grep -q 'spring_step_avx\.cpp\.o:.* T _Z7StepAvxRK12MoveSettings$' <<<"$listing"; then
  echo "no StepAvx in the AVX file of $1:" >&2
  echo "$listing" >&2
  exit 1
fi
# nm's lower-case types are local symbols, except u, v and w (unique and weak ones).
exported=$(grep 'spring_step_avx\.cpp\.o:' <<<"$listing" | awk '$2 ~ /^[A-Zuvw]$/ && $3 != "_Z7StepAvxRK12MoveSettings"')
if [ -n "$exported" ]; then
  echo "the AVX file supplies more than StepAvx:" >&2
  echo "$exported" >&2
  exit 1
fi
