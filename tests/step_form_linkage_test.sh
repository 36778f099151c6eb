#!/usr/bin/env bash
# Usage: step_form_linkage_test.sh libsprings_sim.a FILE ENTRY
# Fails if the archive's member compiled from FILE (a step form's file of its own, compiled
# with the form's instruction set enabled) defines any symbol that other files could link to,
# strong or weak, other than the form's entry, ENTRY(MoveSettings const&).
set -euo pipefail
archive=$1
member="$2.o"
entry="$3(MoveSettings const&)"
listing=$(nm -A -C --defined-only "$archive")
# "archive:member:address type name", the name demangled (and so it may hold spaces).
symbols=$(grep -F "$archive:$member:" <<<"$listing" | sed 's/^[^ ]* //' || true)
if ! grep -qxF "T $entry" <<<"$symbols"; then
  echo "no $entry in $member of $archive:" >&2
  echo "$listing" >&2
  exit 1
fi
# nm's lower-case types are local symbols, except u, v and w (unique and weak ones). A 32-bit
# x86 build's __x86.get_pc_thunk.* helpers, which read the program counter, are the same in
# every file and are left out.
exported=$(grep -E '^[A-Zuvw] ' <<<"$symbols" | grep -vxF "T $entry" |
  grep -v '^[A-Zuvw] __x86\.get_pc_thunk\.' || true)
if [ -n "$exported" ]; then
  echo "$member supplies more than $entry:" >&2
  echo "$exported" >&2
  exit 1
fi
