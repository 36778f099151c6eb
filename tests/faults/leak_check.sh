#!/usr/bin/env bash
# Runs the program for a few seconds under valgrind's memcheck on SDL's dummy video driver, ends
# it with SIGTERM (SDL turns it into a quit event, so the program shuts down as when its window
# is closed), and checks that the run ended normally with no memory definitely lost. Memory SDL
# still holds at the end (reachable) is fine. A sanitizer build cannot run under valgrind: there
# the check reports itself skipped.
#
# Usage: leak_check.sh PROGRAM ICON.BMP SANITIZED(ON|OFF)
set -euo pipefail
program=$1
icon=$2
sanitized=$3
skipped=77

if [ "$sanitized" = ON ]; then
  echo "skipped: valgrind does not run a program built with AddressSanitizer"
  exit $skipped
fi
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed (scripts/deps.sh test installs it)" >&2
  exit 1
fi

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/cli/started.sh
. "$here/../cli/started.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$icon" "$work/icon.bmp"
cd "$work"

SDL_VIDEODRIVER=dummy valgrind --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --suppressions="$here/sdl_owned.supp" \
  --log-file=valgrind.log "$program" >out.txt 2>err.txt &
pid=$!
wait_for_start "$pid" out.txt || true
# A stretch of frames past the warm-up.
sleep 3
kill -TERM "$pid"
status=0
wait "$pid" || status=$?

failed=0
if [ "$status" -ne 0 ]; then
  echo "the program ended with status $status" >&2
  failed=1
fi
if ! grep -q 'frames per second' out.txt; then
  echo "no frame-rate line: the program did not reach its normal end" >&2
  failed=1
fi
# Either nothing was left at the end, or the summary shows nothing definitely lost.
if ! grep -q 'All heap blocks were freed' valgrind.log &&
  ! grep -q 'definitely lost: 0 bytes in 0 blocks' valgrind.log; then
  echo "memory definitely lost:" >&2
  failed=1
fi
if [ $failed -ne 0 ]; then
  cat out.txt err.txt valgrind.log >&2
  exit 1
fi
grep -E 'frames per second' out.txt
grep -E 'definitely lost|still reachable|All heap blocks' valgrind.log
