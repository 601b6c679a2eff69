#!/usr/bin/env bash
# adopt_window.sh NATIVE_BUILD PROGRAM WINE...: a Windows program's own
# window (made with user32, with its own window procedure) given to the
# library by its HWND, as a person sees it.  Run on an X display of its own
# (tests/support/xvfb.sh).  For each buffer type that draws into a window
# (0, the automatic choice, 4 and 5) PROGRAM (adopt_window.c) plays the demo
# movie, made by the native build's writer, into a buffer on its window at
# the movie's size, then stretched to twice that size in its window made
# twice as large; each time the X screen must show the last frame (as
# `vexla dump` writes it, doubled in every direction for the second)
# pixel for pixel.  The program checks the rest itself (its own procedure's
# messages, the focus, SetDirectSoundHWND, letting go) and writes what
# failed to its log.
#
# Each program runs in a Wine desktop of its own (explorer /desktop), as the
# player's window test does; with no window manager the focus changes are
# the program's own SetForegroundWindow and SetFocus calls (Windows may
# refuse the foreground to a program that is not in front; this one starts
# in front).
set -euo pipefail
native=$1 program=$2
shift 2
wine_command=("$@")
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$0")/desktop_lib.sh"

demo_frames "$native"
last=${frames[${#frames[@]} - 1]}
convert "$last" -depth 8 "$work/last-1.ppm"
convert "$last" -sample 200% -depth 8 "$work/last-2.ppm"

# Wine's DirectSound needs a sound device: ALSA's default one, written to
# nowhere (an .asoundrc in a HOME of the test's own).
mkdir -p "$work/home"
printf 'pcm.!default { type file; slave.pcm "null"; file "/dev/null"; format "raw" }\n' >"$work/home/.asoundrc"

fail() {
  echo "$1" >&2
  echo "--- the program's log:" >&2
  cat "$log" >&2 2>/dev/null || true
  echo "--- Wine's output:" >&2
  cat "$work/wine.log" >&2
  exit 1
}

# Where the screen shows picture $1 ("X Y"), empty when it does not.
where() {
  import -window root -depth 8 "$work/screen.ppm" 2>/dev/null || return 0
  python3 "$here/find_frame.py" "$work/screen.ppm" "$1" | head -n1 | cut -d' ' -f2- || true
}

for type in 0 4 5; do
  # The desktop of the run before has gone (it could show the same frames).
  for ((i = 0; i < 100; i++)); do
    [ -z "$(where "$work/last-1.ppm")$(where "$work/last-2.ppm")" ] && break
    sleep 0.1
  done
  [ -z "$(where "$work/last-1.ppm")$(where "$work/last-2.ppm")" ] || { echo "the screen still shows a frame before type $type" >&2; exit 1; }
  folder=$work/run-$type
  mkdir -p "$folder"
  log=$folder/log
  (cd "$work/home" && HOME=$work/home VEXLA_BACKEND=win32 "${wine_command[@]}" explorer \
    "/desktop=adopt-$type,800x600" "$(windows "$(realpath "$program")")" vexlaplw.exe \
    "$(windows "$work/demo.vxl")" "$type" "$(windows "$folder")" >"$work/wine.log" 2>&1) &
  pid=$!
  for n in 1 2; do
    for ((i = 0; i < 600; i++)); do
      grep -q "^shown $n" "$log" 2>/dev/null && break
      grep -q '^done' "$log" 2>/dev/null && break
      sleep 0.1
    done
    grep -q "^shown $n" "$log" 2>/dev/null || fail "type $type: the program did not show its movie ($n) within 60 s"
    at=
    for ((i = 0; i < 50; i++)); do
      at=$(where "$work/last-$n.ppm")
      [ -n "$at" ] && break
      sleep 0.2
    done
    [ -n "$at" ] || fail "type $type: the screen does not show the last frame$([ "$n" = 2 ] && echo ", stretched twice,") in the window"
    echo "type $type, $([ "$n" = 1 ] && echo "at the movie's size" || echo "stretched to twice its size"): the last frame at $at"
    : >"$folder/go-$n"
  done
  for ((i = 0; i < 300; i++)); do
    grep -q '^done' "$log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^done$' "$log" || fail "type $type: the program's checks failed"
  echo "type $type: $(grep '^buffer type' "$log"); the program's checks held"
  stop_desktop
done
