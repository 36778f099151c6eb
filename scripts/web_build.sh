#!/usr/bin/env bash
# Builds the web version with emscripten into build-web/ (under SPRINGS_BUILD_PREFIX, as for
# scripts/test.sh): build-web/site/ is the program's page, build-web/bench-site/ the display
# floor's, and ctest in build-web/ runs the lattice's tests in wasm under node. The site's files
# get brotli and gzip copies beside them (FILE.br, FILE.gz: src/web/compress.mjs), which
# scripts/web.sh serves to browsers that accept them. Installs what is missing first
# (scripts/deps.sh web).
#
# Usage: scripts/web_build.sh [Release|Debug]   (default Release)
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
"$root/scripts/deps.sh" web

# emcc runs node for its JavaScript passes, which need acorn from Debian's node modules; a node
# of another origin does not look there by itself.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
build="${builds}build-web"
emcmake cmake -S "$root" -B "$build" "-DCMAKE_BUILD_TYPE=${1:-Release}" -DSPRINGS_TESTS=ON \
  -DSPRINGS_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
site="$build/site"
node "$root/src/web/compress.mjs" "$site/index.html" "$site/springs.wasm" "$site/icon.bmp" \
  "$site/sw.js" "$site/manifest.webmanifest"
