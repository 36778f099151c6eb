#!/usr/bin/env bash
# The project's own tests on another Debian release, as a new user of it runs them: a fresh
# minimal root of SUITE (debootstrap), the source tree copied in as git has it, and there
# scripts/test.sh for the system's SDL 1.2, which installs all it needs itself and builds and
# installs the Debian package (built there) into a fresh root of the same release.
#
# Usage: release_test.sh SUITE [CACHE]
# CACHE keeps the packages debootstrap fetched, for the next run. SPRINGS_FUZZ_SECONDS and
# SPRINGS_JOBS are handed on; SPRINGS_RELEASE_SDL chooses the part of scripts/test.sh (below).
# Exits 77 (skipped) when the root cannot be had.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_tree=$(cd "$here/../.." && pwd)
suite=${1:?usage: release_test.sh SUITE [CACHE]}
cache=${2:-}
skip() {
  echo "SKIPPED: the tests cannot run in a $suite root here: $*"
  exit 77
}
# shellcheck source=tests/debian_root.sh
. "$source_tree/tests/debian_root.sh"

make_root "$suite" "$cache"
"$source_tree/scripts/copy_sources.sh" "$root/srv/springs"

# Which of scripts/test.sh's parts to run there: SPRINGS_RELEASE_SDL, default the system's
# SDL 1.2 (and the package); "all" adds the web build in both browsers and, on a release with
# the classic library, sdl12-compat.
part=${SPRINGS_RELEASE_SDL:-classic}
# npm, like apt, must trust what this machine's administrator added (make_root copies it).
ca=()
compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null &&
  ca=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
# The number of jobs too, where it is set: the machine is the same.
jobs=()
[ -z "${SPRINGS_JOBS:-}" ] || jobs=("SPRINGS_JOBS=$SPRINGS_JOBS")
echo "== SPRINGS_SDL=$part scripts/test.sh in the $suite root"
started=$SECONDS
# The release by name (SPRINGS_SUITE, for the package's own fresh root there): unstable's
# os-release names the next release instead, which its apt sources do not.
in_root env "${ca[@]}" "${jobs[@]}" SPRINGS_SDL="$part" SPRINGS_SUITE="$suite" \
  SPRINGS_FUZZ_SECONDS="${SPRINGS_FUZZ_SECONDS:-60}" bash -c 'cd /srv/springs && scripts/test.sh'
echo "   $((SECONDS - started)) s in the $suite root"
