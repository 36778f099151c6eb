#!/usr/bin/env bash
# Copies the source tree into DEST as git has it: what git tracks or would track, so no build
# folders and nothing ignored; from a tree without git, everything but build folders and
# node_modules. For builds and tests that must start from the sources alone.
#
# Usage: scripts/copy_sources.sh DEST
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
[ $# -eq 1 ] || usage_error "Usage: scripts/copy_sources.sh DEST"
dest=$1
mkdir -p "$dest"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$dest"
else
  (cd "$root" && tar --exclude='./build*' --exclude=./node_modules -cf - .) | tar -xf - -C "$dest"
fi
