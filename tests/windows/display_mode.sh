#!/usr/bin/env bash
# display_mode.sh NATIVE_BUILD TEST SCREEN_SIZE WING_DLL PLAYER WINE...: display
# modes and modules on the system's own calls, under Wine on an X display of
# its own (tests/support/xvfb.sh), in a Wine desktop of 800 x 600, which a
# display mode resizes as it would the screen.  It makes a Wine prefix of
# its own (some seconds): under Wine the display settings, the current and
# the stored ones, are the prefix's, shared by every desktop in it, so a
# mode changed here would be seen by the other tests' programs, and mode 0
# goes back to the mode of the first desktop made in the prefix.
#
# 1. TEST (win32_display_test.exe) three times: the four modes and back and
#    the modules as the system has them; the graphics library without
#    SetDIBColorTable and no WING32.DLL; the same with a WING32.DLL of the
#    system's (WING_DLL) beside the program.
# 2. The player with /D2: while it plays the desktop is 640 x 480 and shows
#    the movie; however the run ends (Esc, the close button, Ctrl-C, an error
#    box), the desktop is 800 x 600 again afterwards; so it is after a
#    program that changed the mode and ended without going back (TEST once
#    more).  A second program
#    (SCREEN_SIZE, waiting) keeps the desktop open meanwhile: a Wine desktop
#    closes with its last program, and a mode left behind would stay.
set -euo pipefail
native=$1 test=$2 size_program=$3 wing_dll=$4 player=$5
shift 5
wine=$1  # the run's start of Wine: tests/support/wine.sh, given a prefix of its own below
[ "$wine" = bash ] && wine=$2
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$native/demo.vxl" ] || { echo "no demo movie in $native: build it first" >&2; exit 1; }

source "$(dirname "$0")/desktop_lib.sh"
keeper=
server=
# Lets the program that keeps the desktop open end, and ends the server of
# the test's own prefix.
undo() {
  touch "$work/stop"
  if [ -n "$keeper" ]; then
    for _ in $(seq 100); do kill -0 "$keeper" 2>/dev/null || break; sleep 0.1; done
    kill "$keeper" 2>/dev/null || true
  fi
  [ -z "$server" ] || WINEPREFIX=$work/prefix wineserver -k >/dev/null 2>&1 || true
}
at_exit=undo
# Whether a process whose command line holds the text $1 runs.
running() {
  local proc
  for proc in /proc/[0-9]*; do
    [ -r "$proc/cmdline" ] && tr '\0' ' ' <"$proc/cmdline" 2>/dev/null | grep -qF "$(windows "$1")" && return 0
  done
  return 1
}
desktop=vexla-modes
fail() {
  echo "$1" >&2
  if [ -f "$work/player.log" ]; then
    echo "--- the player's output:" >&2
    cat "$work/player.log" >&2
  fi
  exit 1
}

# The prefix, made through a server started apart (which would otherwise
# keep this script's output open, as scripts/test-windows.sh explains).
mkdir "$work/prefix"
export WINEPREFIX=$work/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wineserver -p </dev/null >/dev/null 2>&1
server=1
wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; fail "making the Wine prefix failed"; }
wine_command=(bash "$wine" "$WINEPREFIX")

# 1. The test program.
export VEXLA_TEST_DESKTOP=800x600
in_desktop() { VEXLA_BACKEND=win32 "${wine_command[@]}" explorer "/desktop=$desktop,800x600" "$@"; }
# Wine's start of a program in a desktop does not give the program's exit
# code: the test program's own summary tells.
run_test() {
  in_desktop "$(windows "$test")" >"$work/test.log" 2>&1 || true
  if ! grep -q '^\[  PASSED  \]' "$work/test.log" || grep -q '^\[  FAILED  \]' "$work/test.log"; then
    cat "$work/test.log" >&2
    fail "the test program failed ($1)"
  fi
  grep -E '^\[ +(OK|SKIPPED) +\]' "$work/test.log" | grep OK || true
}
run_test "the system's modules"
# Wine has a WING32.DLL of its own, which today's Windows has not: it is
# switched off for the second run, and the test's own taken for the third.
overrides=${WINEDLLOVERRIDES:-mscoree,mshtml=}
WINEDLLOVERRIDES="$overrides;wing32=" VEXLA_MODULES_ABSENT=GDI32:SetDIBColorTable \
  run_test "without SetDIBColorTable and WING32.DLL"
# Wine's loader looks beside the program before its own folders: the test
# program and its platform library, with the test's WING32.DLL, in a folder
# of their own.
mkdir "$work/wing-app"
for file in "$test" "$(dirname "$test")/vexlaplat_test.dll" "$wing_dll"; do
  ln "$file" "$work/wing-app/" 2>/dev/null || cp "$file" "$work/wing-app/"
done
test=$work/wing-app/$(basename "$test") WINEDLLOVERRIDES="$overrides;wing32=n" \
  VEXLA_MODULES_ABSENT=GDI32:SetDIBColorTable VEXLA_TEST_SYSTEM_WING=1 run_test "with a WING32.DLL of the system's"

# 2. The player.
# The size of the Wine desktop's X window, as a person sees it.
seen_size() {
  xwininfo -root -tree | sed -n "s/.*\"$desktop - Wine desktop\".*  \([0-9]*x[0-9]*\)+.*/\1/p" | head -n1
}
# The size the system reports, from another program in the same desktop.
system_size() { in_desktop "$(windows "$size_program")" | tr -d '\r'; }
# Waits up to $1 s for the desktop to be $2 wide and high.
wait_size() {
  local end=$((SECONDS + $1))
  while ((SECONDS < end)); do
    [ "$(seen_size)" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

in_desktop "$(windows "$size_program")" "$(windows "$work/stop")" >/dev/null 2>&1 &
keeper=$!
wait_size 30 800x600 || fail "no Wine desktop of 800x600 (seen: $(seen_size))"

# A program that changes the mode and ends without going back: the end of
# its process puts the mode back.
# In a desktop that is open already, Wine's start of the program returns at
# once and the program's output goes nowhere: it writes its results to a
# file, and its process is waited for.
case="A mode left changed"
results=$work/leave.xml
VEXLA_TEST_LEAVE_MODE=1 in_desktop "$(windows "$test")" --gtest_filter='*LeftChanged*' \
  --gtest_output="xml:$(windows "$results")" >/dev/null 2>&1
for _ in $(seq 600); do
  [ -s "$results" ] && ! running "$results" && break
  sleep 0.1
done
grep -q 'tests="1" failures="0"' "$results" 2>/dev/null || { cat "$results" >&2 2>/dev/null; fail "$case: the test failed"; }
wait_size 10 800x600 || fail "$case: the desktop is $(seen_size) after the program"
[ "$(system_size)" = "800 600" ] || fail "$case: the system reports $(system_size) after the program"
echo "A mode left changed: the desktop went back to 800x600"

demo_frames "$native"
convert "${frames[@]}" -depth 8 "$work/dump/f-%05d.ppm"
ppms=("$work"/dump/f-*.ppm)
# The frames as the full-screen display shows them on a 640 x 400 screen:
# each pixel 2 x 2.
convert "${frames[@]}" -scale 200% -depth 8 "$work/dump/g-%05d.ppm"
doubled=("$work"/dump/g-*.ppm)
# A frame of the movie on the screen now: "INDEX X Y", or nothing (the
# frames as they are, or with $scaled set doubled).
shown() {
  import -window root -depth 8 "$work/screen.ppm" 2>/dev/null || return 0
  if [ -n "${scaled:-}" ]; then
    python3 "$here/find_frame.py" "$work/screen.ppm" "${doubled[@]}" | head -n1 || true
  else
    python3 "$here/find_frame.py" "$work/screen.ppm" "${ppms[@]}" | head -n1 || true
  fi
}

# Starts the player with /D$mode (2 unless set) on a copy of the movie of
# its own (so its process can be told apart), its boxes recorded in $boxes;
# waits until the desktop is $size (640x480 unless set) and shows a frame of
# the movie.
start() {
  boxes=$work/boxes-$1.json movie=$work/$1.vxl
  cp "$work/demo.vxl" "$movie"
  shift
  VEXLA_MESSAGES=$(windows "$boxes") in_desktop "$(windows "$(realpath "$player")")" "/D${mode:-2}" "$@" \
    >"$work/player.log" 2>&1 &
  local end=$((SECONDS + 30))
  pid=
  while ((SECONDS < end)) && [ -z "$pid" ]; do
    pid=$(player_process) || sleep 0.1
  done
  [ -n "$pid" ] || fail "$case: the player's process was not found"
  wait_size 30 "${size:-640x480}" || fail "$case: the desktop did not change to ${size:-640x480} (seen: $(seen_size))"
  end=$((SECONDS + 30))
  at=
  while ((SECONDS < end)) && [ -z "$at" ]; do
    at=$(shown)
    sleep 0.1
  done
  [ -n "$at" ] || fail "$case: no frame of the movie on the ${size:-640x480} desktop"
  read -r _ x y <<<"$at"
}
# The player ended: its closing box ($1, a text to find) is recorded, its
# process is gone, and the desktop is back at 800x600 for a person and for
# the system.
ended() {
  local i
  if [ -n "$1" ]; then
    for ((i = 0; i < 300; i++)); do
      grep -q "$1" "$boxes" 2>/dev/null && break
      sleep 0.1
    done
    grep -q "$1" "$boxes" 2>/dev/null || fail "$case: no box saying $1"
  fi
  for ((i = 0; i < 300; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$case: the player did not end"
  pid=
  wait_size 10 800x600 || fail "$case: the desktop stayed at $(seen_size) after the player ended"
  [ "$(system_size)" = "800 600" ] || fail "$case: the system reports $(system_size) after the player ended"
  echo "$case: the desktop went back to 800x600"
}
# The player's own process: Wine starts it apart from the start of Wine
# that asked for it (neither its parent nor waited for), so it is found by
# the path of its movie, in this test's own folder.
player_process() {
  local proc
  for proc in /proc/[0-9]*; do
    [ -r "$proc/cmdline" ] || continue
    # The program itself, not the start of Wine's desktop program that
    # named it in its own command line.
    tr '\0' '\n' <"$proc/cmdline" 2>/dev/null | head -n1 | grep -q 'vexlaplw\.exe$' || continue
    tr '\0' ' ' <"$proc/cmdline" 2>/dev/null | grep -qF "$(windows "$movie")" && { echo "${proc#/proc/}"; return 0; }
  done
  return 1
}

case=Esc
start esc /L "$(windows "$work/esc.vxl")"
xdotool mousemove $((x + 10)) $((y + 10)) key Escape
ended '"title": "VexlaPlay - V3.0c"'

case="The close button"
start close /L "$(windows "$work/close.vxl")"
# At the right end of the caption Wine draws above the client area.
xdotool mousemove $((x + 320 - 10)) $((y - 10)) click 1
ended '"title": "VexlaPlay - V3.0c"'

case=Ctrl-C
start ctrl-c /L "$(windows "$work/ctrl-c.vxl")"
kill -INT "$pid"
ended ""

case="An error"
start error "$(windows "$work/error.vxl")" "$(windows "$work/missing.vxl")"
ended "Error opening file"

# The full-screen buffer through our own full-screen display (DISPDIB.DLL
# is not there), at /D1's 640 x 400: the movie covers the screen, each of
# its pixels shown as 2 x 2.
case="Full screen"
mode=1 size=640x400 scaled=1 start full-screen /V2 /L "$(windows "$work/full-screen.vxl")"
[ "$x $y" = "0 0" ] || fail "$case: the picture is at $x,$y, not over the whole screen"
echo "$case: frame $at, each pixel 2 x 2"
kill -INT "$pid"
ended ""
