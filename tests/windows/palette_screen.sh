#!/usr/bin/env bash
# palette_screen.sh TEST WINE: TEST (win32_display_test.exe) on a screen of
# 256 colours with a palette: run on Xvfb's 8-bit PseudoColor screen
# (tests/support/xvfb.sh WxHx8), in a Wine desktop of its own, in a Wine
# prefix of its own (under Wine the display settings, depth included, are
# the prefix's, shared by every desktop in it).
set -euo pipefail
test=$1 wine=$2
[ "$wine" = bash ] && wine=$3
[ -n "${DISPLAY:-}" ] || { echo "no X display: run under tests/support/xvfb.sh" >&2; exit 1; }
work=$(mktemp -d)
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
windows() { local p=$1; p=${p//\//\\}; echo "Z:$p"; }
mkdir "$work/prefix"
export WINEPREFIX=$work/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# A server started apart, which would otherwise keep this script's output
# open (see scripts/test-windows.sh).
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
# Wine's start of a program in a desktop does not give its exit code: the
# test program's own summary tells.
VEXLA_BACKEND=win32 VEXLA_TEST_PALETTE_SCREEN=1 bash "$wine" "$WINEPREFIX" explorer /desktop=vexla-palette,800x600 \
  "$(windows "$test")" >"$work/test.log" 2>&1 || true
grep -E '^\[ +(OK|FAILED) +\]' "$work/test.log" || true
if ! grep -q '^\[  PASSED  \] 1 test' "$work/test.log" || grep -q '^\[  FAILED  \]' "$work/test.log"; then
  cat "$work/test.log" >&2
  exit 1
fi
