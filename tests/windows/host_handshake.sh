#!/usr/bin/env bash
# host_handshake.sh NATIVE_BUILD HOST PROBE UNIT WINE...: the player's /#
# handshake between two Windows processes, through the system's window
# messages, under Wine on an X display of its own (tests/support/xvfb.sh):
# vexla-host.exe owns a hidden real window titled "Vexlar for Windows" and
# starts vexlaplw.exe (beside it) with /# and that window's handle.
#
#   case    host       player            what must happen
#   accept             /T0 /F demo.vxl   the host answers 0x2323: no product
#                                        box, no version message
#   refuse  --refuse   /T0 /L demo.vxl   answered 0: the player's window is
#                                        owned by the host's window (seen by
#                                        another program, which then closes
#                                        it), then the version message
#                                        arrives with its text and byte count
#   box     --refuse   /T0 missing.vxl   answered 0: the error box is owned
#                                        by the host's window (OK pressed by
#                                        the other program), then the
#                                        version message
#
# No case shows the product box (recorded through VEXLA_MESSAGES, except in
# "box", whose box must really be shown: a product box there would keep the
# player from ending).
#
# Under Wine, not on Windows: Wine makes no window without a display, so the
# programs run in a Wine desktop of their own on the X display (explorer
# /desktop), which also keeps hidden windows from the stalls they have on a
# display without a window manager; the desktop takes about 10 s to come up
# (its RPC service does not start in the test prefix and is waited for), so
# every case runs in one start of it, and so does UNIT, the test program of
# the same calls with real windows of one process (win32_remote_test),
# which must pass first.  The owner is seen through GetWindow(GW_OWNER) by a
# third program, as on Windows.
set -euo pipefail
native=$1 host=$2 probe=$3 unit=$4
shift 4
wine_command=("$@")
[ -f "$native/demo.vxl" ] || { echo "no demo movie in $native: build it first" >&2; exit 1; }

source "$(dirname "$0")/desktop_lib.sh"
cp "$native/demo.vxl" "$work/demo.vxl"
w=$(windows "$work")
fail() {
  echo "$1" >&2
  for f in "$work"/*.out "$work"/*.err; do
    [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; cat "$f" >&2; }
  done
  exit 1
}

# Each case: name, host switch, the player's arguments, the probe's kind.
cases=(
  "accept||/T0 /F $w\\demo.vxl|"
  "refuse|--refuse|/T0 /L $w\\demo.vxl|window"
  "box|--refuse|/T0 $w\\missing.vxl|box"
)
# All cases run from one batch file in one start of the Wine desktop (each
# start takes seconds); the probe runs beside the host (start /b).  The
# host's exit code is the player's: "ended" follows when it is 0.
{
  echo "@echo off"
  echo "$(windows "$(realpath "$unit")") >$w\\unit.out 2>&1 && echo unit passed>>$w\\unit.out"
  for c in "${cases[@]}"; do
    IFS='|' read -r name switch arguments kind <<<"$c"
    if [ "$name" = box ]; then echo "set VEXLA_MESSAGES="; else echo "set VEXLA_MESSAGES=$w\\boxes-$name.json"; fi
    [ -n "$kind" ] && echo "start \"\" /b $(windows "$(realpath "$probe")") $kind 60 >$w\\$name-probe.out"
    echo "$(windows "$(realpath "$host")") $switch $arguments >$w\\$name.out 2>$w\\$name.err && echo vexla-host ended>>$w\\$name.out"
  done
  echo "echo done>$w\\done.txt"
} | sed 's/$/\r/' >"$work/cases.bat"
"${wine_command[@]}" explorer "/desktop=vexla-host-$$,800x600" cmd /c "$w\\cases.bat" >"$work/desktop.err" 2>&1 &
pid=$!
# Wine's start of the desktop lingers a while after the batch: it is ended
# once the batch is done.
end=$((SECONDS + 180))
while [ ! -f "$work/done.txt" ] && ((SECONDS < end)); do sleep 0.1; done
[ -f "$work/done.txt" ] || fail "the cases did not end within 180 s"
stop_desktop

grep -q "^unit passed" "$work/unit.out" || fail "$(basename "$unit") failed"
echo "$(basename "$unit"): passed"
text="VexlaPlay - V3.0c  The Vexlar movie player for Windows."
version="copydata kind 0x1234 bytes $((${#text} + 16)) text \"$text\""
for c in "${cases[@]}"; do
  IFS='|' read -r name switch arguments kind <<<"$c"
  if [ -n "$kind" ]; then
    expected="$kind of another process, owner: the host window"
    seen=$(tr -d '\r' <"$work/$name-probe.out" 2>/dev/null || true)
    [ "$seen" = "$expected" ] || fail "$name: the probe saw \"$seen\", not \"$expected\""
  fi
  got=$(tr -d '\r' <"$work/$name.out")
  if [ "$switch" = --refuse ]; then
    want=$(printf '%s\n' "handshake 0x2723 answered 0x0" "$version" "vexla-host ended")
  else
    want=$(printf '%s\n' "handshake 0x2723 answered 0x2323" "vexla-host ended")
  fi
  [ "$got" = "$want" ] || fail "$name: the host printed
$got
and not
$want"
  boxes=$work/boxes-$name.json
  [ ! -s "$boxes" ] || fail "$name: the player showed boxes: $(cat "$boxes")"
  echo "$name: as expected${kind:+ (its $kind owned by the host window)}"
done
