#!/usr/bin/env bash
# Measures the web page's load in Chromium and in Firefox (bench/web_load.mjs): the bytes on
# the wire for the page (the program's script in it) and its .wasm, the time the page took to
# arrive, the time from the navigation to the program's first frame and their ratio, served
# compressed and as it is, and in Chromium over a throttled line too. Each figure is the
# median of the rounds.
#
# Usage: bench/web_load.sh
# Environment: SPRINGS_LOAD_ROUNDS (default 5), SPRINGS_BUILD_PREFIX (as for scripts/test.sh).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
"$root/scripts/web_build.sh" >/dev/null
export SPRINGS_WEB_BUILD="${builds}build-web"

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); ${SPRINGS_LOAD_ROUNDS:-5} rounds"
printf '%-8s %-8s %-10s %-6s %8s %8s %8s %6s\n' engine network served coding bytes "page ms" "frame ms" ratio
for engine in chromium firefox; do
  node --no-deprecation "$root/bench/web_load.mjs" "$engine"
done
