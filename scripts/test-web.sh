#!/usr/bin/env bash
# The web player's tests: the unit tests that apply, built with emscripten
# and run under Node, then the page in headless Debian chromium driven by
# playwright-core (tests/web/).  Needs the native build (build/default) for
# the writer and vexla dump / hash, which make and describe the test movies.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh chromium
bash scripts/build-web.sh tests
for t in build-web/tests/*.js; do
  echo "== $(basename "$t" .js) (WebAssembly, under Node)"
  node --no-experimental-fetch "$t"
done
cd tests/web
# The browser is Debian's: no npm package may download one.
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
node --test --test-reporter=spec --test-concurrency=1 sound.test.mjs page.test.mjs
