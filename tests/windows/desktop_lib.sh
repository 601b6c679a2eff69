# Sourced by the Windows tests that run programs under Wine on an X display
# of their own (tests/support/xvfb.sh): a work folder removed at exit, the
# Wine desktop started in the background (its process number in `pid`)
# ended at exit, and Windows paths for the files of the work folder.  A
# script with more to undo at exit names a function of its own in
# `at_exit`.
[ -n "${DISPLAY:-}" ] || { echo "no X display: run under tests/support/xvfb.sh" >&2; exit 1; }

work=$(mktemp -d)
pid=
at_exit=
# Ends the Wine desktop's start (which may linger a while after its
# program) while it is still our child, and reaps it, so that its number,
# once free, is never taken for another test's process.
stop_desktop() {
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  wait "$pid" 2>/dev/null || true
  pid=
}
cleanup() {
  stop_desktop
  [ -z "$at_exit" ] || "$at_exit"
  rm -rf "$work"
}
trap cleanup EXIT
# The Windows path of a Linux path, through Wine's drive Z:.
windows() { local p=$1; p=${p//\//\\}; echo "Z:$p"; }
# The demo movie of the native build in $1 copied into the work folder, and
# its frames as `vexla dump` writes them, in order, in `frames`.
demo_frames() {
  local vexla=$1/tools/vexla/vexla
  [ -x "$vexla" ] && [ -f "$1/demo.vxl" ] || { echo "no vexla tool or demo movie in $1: build it first" >&2; exit 1; }
  cp "$1/demo.vxl" "$work/demo.vxl"
  "$vexla" dump "$work/demo.vxl" "$work/dump" >/dev/null
  frames=("$work"/dump/frame-*.png)
}
