#!/usr/bin/env bash
# The Windows tests: cross-builds both architectures with their tests
# (scripts/build-windows.sh --tests) and runs them under Wine, each test
# program whole in one start of Wine, in one Wine prefix made once for the
# run (build/wine) and one Wine server kept up for the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh --tests
bash scripts/deps.sh python3-pyte  # the terminal that the extractor's test reads
export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "Built in ${SECONDS} s"
tests_start=$SECONDS
wineserver -k >/dev/null 2>&1 || true  # a server of an earlier run of this prefix
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One server for the run, started apart, and the prefix made through it: the
# server and the system processes it starts with the first program (which
# stay for the run) would otherwise hold that program's output open, and
# CTest would wait for them after the test has ended.
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
if ! wineboot -i </dev/null >"$PWD/build/wineboot.log" 2>&1; then
  cat "$PWD/build/wineboot.log" >&2
  echo "scripts/test-windows.sh: making the Wine prefix failed" >&2
  exit 1
fi
# The registry written out (the server holds it until it stops), for the
# test that runs in a linked copy of the prefix; then the server and Wine's
# services started again, apart from the tests' output.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
status=0
for arch in i686 x86_64; do
  echo "Windows tests, $arch, under Wine"
  ctest --test-dir "build/windows-$arch" -j "$(nproc)" --timeout 300 --output-on-failure || status=1
done
echo "Tested under Wine in $((SECONDS - tests_start)) s"
exit $status
