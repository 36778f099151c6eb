#!/usr/bin/env bash
# Measures how close the web build's frame rate comes to its display floor's, in Chromium and
# in Firefox (bench/web_fps.mjs), and prints for each engine the two frame rates and their
# ratio, each the median of the rounds. Arguments are passed to both pages (default: the
# 640 x 480 default run).
#
# Usage: bench/web_fps.sh [program arguments...]
# Environment: SPRINGS_FPS_ROUNDS (default 5), SPRINGS_FPS_SECONDS (default 3),
#              SPRINGS_BUILD_PREFIX (where the build folder goes, as for scripts/test.sh).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
"$root/scripts/web_build.sh" >/dev/null
export SPRINGS_WEB_BUILD="${builds}build-web"

echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg);" \
  "${SPRINGS_FPS_ROUNDS:-5} rounds of ${SPRINGS_FPS_SECONDS:-3} s; arguments: ${*:-(none)}"
printf '%-8s %12s %12s %8s  %s\n' engine "program fps" "floor fps" ratio version
for engine in chromium firefox; do
  node --no-deprecation "$root/bench/web_fps.mjs" "$engine" "$@"
done
