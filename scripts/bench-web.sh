#!/usr/bin/env bash
# The web player's benchmark (bench/web/bench.mjs): decoding in the page
# against the native build on the same movies, as a ratio, and the page's
# CPU while it plays the demo.  Builds what it needs: the native build
# (build/default), the page (dist/web) and the tests' npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/default/tools/vexla/vexla ] || bash scripts/build.sh default
bash scripts/build-web.sh
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
mkdir -p build-web
g++ -O2 -std=c++20 -I. -Iinclude/vexla bench/web/decode_native.cpp -o build-web/decode_native \
  -Lbuild/default -lvexla -Wl,-rpath,"$PWD/build/default"
node bench/web/bench.mjs build-web/decode_native
