#!/usr/bin/env bash
# What presenting costs when a frame changes many scattered blocks: a
# 640 x 480 movie coded near-losslessly (vexla encode --quality 16, whose
# frames keep most blocks and change the rest here and there) against the
# lossless movie of the same pictures (every block coded, one rectangle a
# frame), both played by the player in a real SDL window under Xvfb:
#
#   - the frame rate obtained with /F (as fast as possible), from the
#     summary box: near-lossless over lossless;
#   - the processor time of playing each at its own rate (30 frames per
#     second): near-lossless over lossless.
#
#   bash bench/present_rate.sh [BUILD_DIR] [PLAYER] [FRAMES]
#
# PLAYER (default BUILD_DIR/player/vexlaplw) may be another build of the
# player, to measure it with the same movies.  The pictures are drawn here:
# rings of a 256-colour ramp that move a little from frame to frame, with a
# faint noise that changes in every frame (within the bound of 16, so the
# near-lossless movie keeps those blocks, and codes the rest) and, in one row
# of eight, one pixel far off its neighbours, somewhere else in every frame
# (blocks the near-lossless movie must code, scattered over the picture).
# /F plays each movie ten times over (/L10), so that the figure is not a
# matter of a few milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
player=${2:-$build/player/vexlaplw}
frames=${3:-90}
vexla=$build/tools/vexla/vexla
[ -x "$vexla" ] && [ -x "$player" ] || { echo "build first: $vexla and $player are needed" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$frames" <<'PY'
import math, random, struct, sys, zlib
out, n = sys.argv[1], int(sys.argv[2])
w, h = 640, 480
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
palette = b''.join(bytes((i, (i * 3 // 4 + 40) & 255, 255 - i)) for i in range(256))
noise = random.Random(7)
sparse = 8
for f in range(n):
    cx, cy = 320 + 200 * math.cos(f / 9), 240 + 150 * math.sin(f / 7)
    rows = []
    for y in range(h):
        row = bytearray(w + 1)
        for x in range(w):
            v = 128 + 90 * math.sin(math.hypot(x - cx, y - cy) / 40 - f / 6) + noise.randrange(-3, 4)
            row[x + 1] = max(0, min(255, int(v)))
        if noise.randrange(sparse) == 0:  # a pixel far off, anywhere: a scattered block to code
            x = noise.randrange(w)
            row[x + 1] = (row[x + 1] + 128) & 255
        rows.append(bytes(row))
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 3, 0, 0, 0)) +
           chunk(b'PLTE', palette) + chunk(b'IDAT', zlib.compress(b''.join(rows), 1)) + chunk(b'IEND', b''))
    open('%s/shot-%04d.png' % (out, f), 'wb').write(png)
PY
"$vexla" encode --rate 30 "$work/shot-%04d.png" -o "$work/lossless.vxl" >/dev/null
"$vexla" encode --rate 30 --quality 16 "$work/shot-%04d.png" -o "$work/near.vxl" >/dev/null

export VEXLA_BACKEND=sdl SDL_AUDIODRIVER=dummy
# Runs the player under an X server of its own; prints the frame rate
# obtained (/F) or "cpu wall" in seconds (at the movie's rate).
fast() {
  rm -f "$work/box"
  VEXLA_MESSAGES="$work/box" bash tests/support/xvfb.sh 1024x768x24 "$player" /F /S /L10 "$1" >/dev/null 2>&1
  sed -n 's/.*Frame rate obtained: \([0-9.]*\).*/\1/p' "$work/box"
}
timed() {
  VEXLA_MESSAGES=/dev/null bash tests/support/xvfb.sh 1024x768x24 python3 - "$player" "$1" <<'PY'
import resource, subprocess, sys, time
t0 = time.monotonic()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
wall = time.monotonic() - t0
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{u.ru_utime + u.ru_stime:.3f} {wall:.3f}")
PY
}
near_fast=$(fast "$work/near.vxl")
lossless_fast=$(fast "$work/lossless.vxl")
read -r near_cpu near_wall < <(timed "$work/near.vxl")
read -r lossless_cpu lossless_wall < <(timed "$work/lossless.vxl")
python3 - "$player" "$frames" "$near_fast" "$lossless_fast" "$near_cpu" "$near_wall" "$lossless_cpu" "$lossless_wall" <<'PY'
import sys
player, frames = sys.argv[1], sys.argv[2]
nf, lf, nc, nw, lc, lw = map(float, sys.argv[3:])
print(f"{player}: {frames} frames of 640 x 480 under Xvfb")
print(f"/F frame rate: near-lossless {nf:.1f}, lossless {lf:.1f}; ratio near/lossless {nf / lf:.3f} (goal >= 0.5)")
print(f"at 30 per second: near-lossless {nc:.2f} s CPU in {nw:.2f} s, lossless {lc:.2f} s CPU in {lw:.2f} s; "
      f"CPU ratio near/lossless {nc / max(lc, 1e-9):.2f} (goal <= 1.5)")
PY
