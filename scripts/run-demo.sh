#!/usr/bin/env bash
# The main job: builds everything, makes the demo movie with our own writer
# and shows it: its header, a real-time play through the engine with its
# sound (on the machine's sound output when there is one), and its frames
# dumped as PNG files with its sound track as a WAV file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh default
bin=build/default
vexla=$bin/tools/vexla/vexla
"$vexla" info --play "$bin/demo.vxl"
rm -rf "$bin/demo-frames"
"$vexla" dump "$bin/demo.vxl" "$bin/demo-frames"
echo "The demo's frames and sound are in $bin/demo-frames ($(ls "$bin/demo-frames" | grep -c png) PNG files, $(ls "$bin/demo-frames" | grep -c wav) WAV file)."
