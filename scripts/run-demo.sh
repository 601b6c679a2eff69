#!/usr/bin/env bash
# The main job: builds everything, makes the demo movie with our own writer
# and shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh default
bin=build/default
"$bin/tools/vexla/vexla" info "$bin/demo.vxl"
rm -rf "$bin/demo-frames"
"$bin/tools/vexla/vexla" dump "$bin/demo.vxl" "$bin/demo-frames"
echo "The demo's frames are in $bin/demo-frames ($(ls "$bin/demo-frames" | wc -l) PNG files)."
