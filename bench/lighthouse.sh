#!/usr/bin/env bash
# Lighthouse's scores for the web page in Chromium, mobile and desktop presets
# (bench/lighthouse.mjs), the page served compressed as scripts/web.sh serves it.
#
# Usage: bench/lighthouse.sh
# Environment: SPRINGS_LIGHTHOUSE_ROUNDS (default 3), SPRINGS_BUILD_PREFIX (as for scripts/test.sh).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
"$root/scripts/web_build.sh" >/dev/null
export SPRINGS_WEB_BUILD="${builds}build-web"
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); ${SPRINGS_LIGHTHOUSE_ROUNDS:-3} rounds"
node --no-deprecation "$root/bench/lighthouse.mjs"
