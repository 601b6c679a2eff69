#!/usr/bin/env bash
# player_window.sh NATIVE_BUILD PLAYER WINE...: the player's real window
# under Wine, as a person sees and uses it.  Run on an X display of its own
# (tests/support/xvfb.sh).  The demo movie, made by the native build's
# writer, plays in a loop without sound; the X screen must show its frames
# (as `vexla dump` writes them) pixel for pixel in the window's client area,
# one after another in the same place.  The blank pauses it: the screen then
# stays on one frame k; Enter shows frame k + 1; Esc ends the player, which
# then says goodbye in its closing box (recorded through VEXLA_MESSAGES, not
# waiting for a person).
# Started again, the player ends as well when its close button is clicked.
#
# The program runs in a Wine desktop of its own (explorer /desktop): the
# run's other Wine programs have no display, and a desktop made for this
# display is a window of it whatever the Wine server was started with; a
# window manager is not needed either.
set -euo pipefail
native=$1 player=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$0")/desktop_lib.sh"

demo_frames "$native"
convert "${frames[@]}" -depth 8 "$work/dump/f-%05d.ppm"
ppms=("$work"/dump/f-*.ppm)
count=${#ppms[@]}
width=$(head -c 20 "${ppms[0]}" | tr -s ' \n' '  ' | cut -d' ' -f2)
((count == ${#frames[@]} && count > 2)) || { echo "the dump gave ${#frames[@]} frames, $count pictures" >&2; exit 1; }

# The frames the screen shows now, "INDEX X Y" a line (none: empty).
shown() {
  import -window root -depth 8 "$work/screen.ppm" 2>/dev/null || return 0
  python3 "$here/find_frame.py" "$work/screen.ppm" "${ppms[@]}" || true
}
# Waits up to $1 seconds for the screen to show a frame for which test $2
# holds (given INDEX X Y); leaves its line in $line.
wait_for() {
  local end=$((SECONDS + $1)) check=$2 index at_x at_y
  line=
  while ((SECONDS < end)); do
    while read -r index at_x at_y; do
      [ -n "$index" ] && $check "$index" "$at_x" "$at_y" && { line="$index $at_x $at_y"; return 0; }
    done <<<"$(shown)"
    sleep 0.1
  done
  return 1
}
any() { return 0; }

# Starts the player on the movie in a Wine desktop named after $1, its boxes
# recorded in $work/boxes-$1.json.
start() {
  boxes=$work/boxes-$1.json
  VEXLA_MESSAGES=$(windows "$boxes") "${wine_command[@]}" explorer "/desktop=vexla-$1,800x600" \
    "$(windows "$(realpath "$player")")" /T0 /L "$(windows "$work/demo.vxl")" >"$work/player.log" 2>&1 &
  pid=$!
}
wine_command=("$@")

fail() {
  echo "$1" >&2
  echo "--- the player's output:" >&2
  cat "$work/player.log" >&2
  exit 1
}
# The player ends (after $1): its closing box is recorded and its window
# leaves the screen.
ended() {
  local i gone=
  for ((i = 0; i < 200; i++)); do
    grep -q '"title": "VexlaPlay - V3.0c"' "$boxes" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '"title": "VexlaPlay - V3.0c"' "$boxes" 2>/dev/null || fail "$1 did not end the player (no closing box)"
  for ((i = 0; i < 50; i++)); do
    [ -z "$(shown)" ] && gone=1 && break
    sleep 0.1
  done
  [ -n "$gone" ] || fail "the window stayed on the screen after $1"
  stop_desktop
  echo "$1: the player ended with its closing box"
}

start keys
wait_for 60 any || fail "no frame of the movie on the screen within 60 s"
read -r first_index x y <<<"$line"
echo "playing: frame $line"
# Playing: the window shows other frames as they come, in the same place.
moved() { [ "$1" != "$first_index" ] && [ "$2 $3" = "$x $y" ]; }
wait_for 20 moved || fail "the window stayed on frame $first_index while playing"
echo "then frame $line"
# Keys go to the window under the pointer (no window manager gives the focus).
xdotool mousemove $((x + 10)) $((y + 10))

xdotool key space
# Paused: two screens a second apart show the same frame.
paused=
for ((attempt = 0; attempt < 20; attempt++)); do
  [ -z "$paused" ] || break
  sleep 0.5
  first=$(shown | head -n1)
  sleep 1
  second=$(shown | head -n1)
  [ -n "$first" ] && [ "$first" = "$second" ] && paused=$first
done
[ -n "$paused" ] || fail "the blank did not pause the movie"
read -r k px py <<<"$paused"
[ "$px $py" = "$x $y" ] || fail "the window moved: frame at $px,$py, before at $x,$y"
echo "paused on frame $k at $px,$py"

next=$(((k + 1) % count))
is_next() { [ "$1" = "$next" ] && [ "$2 $3" = "$px $py" ]; }
xdotool key Return
wait_for 10 is_next || fail "Enter did not show frame $next after frame $k (the screen: $(shown | tr '\n' ' '))"
sleep 1
[ "$(shown | head -n1)" = "$next $px $py" ] || fail "after Enter the movie did not stay on frame $next"
echo "Enter: frame $next"

xdotool key Escape
ended Esc

# The close button, at the right end of the caption that Wine draws above
# the client area: 10 pixels in from the client area's right edge and 10
# above its top is inside it (Wine's default metrics).
start close
wait_for 60 any || fail "no frame of the movie on the screen within 60 s (second start)"
read -r _ x y <<<"$line"
xdotool mousemove $((x + width - 10)) $((y - 10)) click 1
ended "The close button"
