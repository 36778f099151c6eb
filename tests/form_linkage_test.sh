#!/usr/bin/env bash
# Usage: form_linkage_test.sh NM ARCHIVE FILE ENTRY...
# Fails if the archive's member compiled from FILE (a file of its own of a step form or of the
# lines' vector form, compiled with the form's instruction set enabled) defines any symbol that
# other files could link to, strong or weak, other than its entries, each a function:
# ENTRY(...). NM is the target's nm.
set -euo pipefail
nm=$1
archive=$2
member="$3.o"
shift 3
listing=$("$nm" -A -C --defined-only "$archive")
# "archive:member:address type name", the name demangled (and so it may hold spaces).
symbols=$(grep -F "$archive:$member:" <<<"$listing" | sed 's/^[^ ]* //' || true)
# The entries' lines, "T ENTRY(arguments)".
entries=$(grep -E "^T ($(IFS='|'; echo "$*"))\(" <<<"$symbols" || true)
for entry in "$@"; do
  if ! grep -q "^T $entry(" <<<"$entries"; then
    echo "no $entry in $member of $archive:" >&2
    echo "$listing" >&2
    exit 1
  fi
done
# nm's lower-case types are local symbols, except u, v and w (unique and weak ones). A 32-bit
# x86 build's __x86.get_pc_thunk.* helpers, which read the program counter, are the same in
# every file and are left out.
exported=$(grep -E '^[A-Zuvw] ' <<<"$symbols" | grep -vxF "$entries" |
  grep -v '^[A-Zuvw] __x86\.get_pc_thunk\.' || true)
if [ -n "$exported" ]; then
  echo "$member supplies more than $*:" >&2
  echo "$exported" >&2
  exit 1
fi
