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
# Lighthouse is the benchmark's alone, not the tests': bench/package.json, in bench/node_modules.
# Two of its own dependencies ask for versions by the tag "latest", which bench/package.json
# pins (overrides) and which the npm of Debian 13 cannot read: it needs npm 10 or later.
(cd "$root/bench" && npm ci --no-audit --no-fund >/dev/null)
export SPRINGS_WEB_BUILD="${builds}build-web"
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); ${SPRINGS_LIGHTHOUSE_ROUNDS:-3} rounds"
node --no-deprecation "$root/bench/lighthouse.mjs"
