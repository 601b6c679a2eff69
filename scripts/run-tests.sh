#!/usr/bin/env bash
# Every test: the optimised build, then the web player's (scripts/test-web.sh:
# the decoders' unit tests in WebAssembly, the page in headless chromium),
# then the sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer,
# with a bounded fuzzing run), then the tests
# that race threads (the sound streams against the timer thread, the timer
# events) under ThreadSanitizer; the tsan preset builds only their programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
bash scripts/build.sh default
ctest --preset default -j "$jobs"
bash scripts/test-web.sh
bash scripts/build.sh asan
ctest --preset asan -j "$jobs"
bash scripts/build.sh tsan
ctest --preset tsan -j "$jobs"
# The Windows programs, cross-built, and their tests under Wine.
bash scripts/test-windows.sh
