#!/usr/bin/env bash
# The main job: builds everything, makes the demo movie with our own writer
# and shows it: its header, then the player vexlaplw showing it in its window
# with its sound (on the machine's display and sound output when there are
# ones; without a display under Xvfb when that is installed, else on the
# headless desktop, leaving the last picture in a screenshot), and its
# frames dumped as PNG files with its sound track as a WAV file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh default
bin=build/default
vexla=$bin/tools/vexla/vexla
"$vexla" info "$bin/demo.vxl"
player=$bin/player/vexlaplw
shot=$bin/demo-screenshot.png
rm -f "$shot"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Playing the demo in the player's window on your display (/S shows the summary at the end)."
  VEXLA_BACKEND=sdl "$player" /S "$bin/demo.vxl"
elif command -v Xvfb >/dev/null; then
  echo "No display: playing the demo in the player's window under Xvfb (its sound to SDL's sound output, or nowhere when there is none); the last picture goes to $shot."
  for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  DISPLAY=":$n" VEXLA_BACKEND=sdl VEXLA_SCREENSHOT="$shot" VEXLA_MESSAGES="$bin/demo-boxes.json" "$player" /S "$bin/demo.vxl"
else
  echo "No display and no Xvfb: playing the demo on the headless desktop; the last picture goes to $shot."
  VEXLA_BACKEND=headless VEXLA_SCREENSHOT="$shot" VEXLA_MESSAGES="$bin/demo-boxes.json" "$player" /S "$bin/demo.vxl"
fi
[ -s "$shot" ] && echo "Screenshot of the player's window: $shot"
rm -rf "$bin/demo-frames"
"$vexla" dump "$bin/demo.vxl" "$bin/demo-frames"
echo "The demo's frames and sound are in $bin/demo-frames ($(ls "$bin/demo-frames" | grep -c png) PNG files, $(ls "$bin/demo-frames" | grep -c wav) WAV file)."
