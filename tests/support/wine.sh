#!/usr/bin/env bash
# Runs a Windows program under Wine: the emulator of the cross-built tests
# (CMAKE_CROSSCOMPILING_EMULATOR).  Usage: wine.sh PREFIX PROGRAM [ARGS...]
#
# Every program of a run shares one Wine prefix, PREFIX (made once, by
# scripts/test-windows.sh, before the tests: making one takes seconds); the
# prefix is quiet (no debug channels, no prompt to install .NET or a web
# engine).  The program's exit code is Wine's.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The tests need no display unless they run on the real backend under Xvfb.
exec wine "$@"
