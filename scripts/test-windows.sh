#!/usr/bin/env bash
# The Windows tests: cross-builds both architectures with their tests
# (scripts/build-windows.sh --tests) and runs them under Wine, each test
# program whole in one start of Wine, in one Wine prefix made once for the
# run (build/wine) and one Wine server kept up for the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh --tests
export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k >/dev/null 2>&1 || true  # a server of an earlier run of this prefix
rm -rf "$WINEPREFIX"
if ! wineboot -i >"$PWD/build/wineboot.log" 2>&1; then
  cat "$PWD/build/wineboot.log" >&2
  echo "scripts/test-windows.sh: making the Wine prefix failed" >&2
  exit 1
fi
# A server started by a test would hold that test's output open after it
# ends (CTest would wait for it): one server for the run, started apart.
wineserver -w  # the server that made the prefix ends first
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
status=0
for arch in i686 x86_64; do
  echo "Windows tests, $arch, under Wine"
  # A Wine start that stalls (seen now and then with 32-bit programs, in
  # Wine itself) is tried once more.
  ctest --test-dir "build/windows-$arch" -j "$(nproc)" --timeout 120 --repeat after-timeout:2 \
    --output-on-failure || status=1
done
exit $status
