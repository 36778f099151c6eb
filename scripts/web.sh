#!/usr/bin/env bash
# Builds the web version and serves its page on 127.0.0.1 until interrupted; the arguments are
# the program's, put into the page's address (each one an "arg" parameter of its fragment).
# Each file goes compressed where the browser accepts it (brotli first, then gzip), from the
# copies the build wrote, with its own type (the .wasm as application/wasm).
#
# Usage: scripts/web.sh [-width N] [-height N] [-bpp N] [-hw] [-flip] [-fast] [-fullscreen] [numsprites]
# Environment: SPRINGS_WEB_PORT (default 8000), SPRINGS_BUILD_PREFIX (as for scripts/test.sh).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
"$root/scripts/web_build.sh"

port=${SPRINGS_WEB_PORT:-8000}
site="${builds}build-web/site"
fragment=$(node -e 'const q = new URLSearchParams(process.argv.slice(1).map((a) => ["arg", a])).toString();
                    process.stdout.write(q ? "#" + q : "")' -- "$@")
echo "Serving $site"
echo "Open http://127.0.0.1:$port/index.html$fragment (interrupt to stop)"
# -c0: every file kept by the browser but asked again each time (max-age=0, answered "not
# modified" while it is the same), so that a rebuilt page is what the browser loads, and a page
# left is kept for the back and forward buttons; -b -g: the compressed copies.
exec "$root/node_modules/.bin/http-server" "$site" -a 127.0.0.1 -p "$port" -c0 -b -g -s
