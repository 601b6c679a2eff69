#!/usr/bin/env bash
# CPU time over wall time of the player showing the demo movie (320 x 200,
# 15 frames per second, with its sound) for several seconds, once with the
# player's waiting as it is and once with a wait that never sleeps
# (VEXLA_PLAYER_SPIN=1, a pure spin), in one run so the two figures compare.
#
#   bash bench/player_cpu.sh [BUILD_DIR] [LOOPS]
#
# The window is a real SDL window: under the X server of $DISPLAY when one
# is set, else under Xvfb when it is installed, else on SDL's dummy video
# driver.  Sound goes to SDL's dummy audio driver (it plays in real time and
# nobody hears it) unless SDL_AUDIODRIVER is set.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
loops=${2:-3}
player=$build/player/vexlaplw
movie=$build/demo.vxl
[ -x "$player" ] && [ -f "$movie" ] || { echo "build first: $player and $movie are needed"; exit 1; }

xpid=
cleanup() { [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true; }
trap cleanup EXIT
where="the X server ${DISPLAY:-}"
if [ -z "${DISPLAY:-}" ]; then
  if command -v Xvfb >/dev/null; then
    for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    where="Xvfb $DISPLAY"
  else
    export SDL_VIDEODRIVER=dummy
    where="SDL's dummy video driver"
  fi
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} VEXLA_BACKEND=sdl VEXLA_MESSAGES=/dev/null

measure() {  # prints "cpu wall" in seconds of the player's process tree
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
t0 = time.monotonic()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
wall = time.monotonic() - t0
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{u.ru_utime + u.ru_stime:.3f} {wall:.3f}")
PY
}
read -r cpu wall < <(VEXLA_PLAYER_SPIN=0 measure "$player" "/L$loops" "$movie")
read -r scpu swall < <(VEXLA_PLAYER_SPIN=1 measure "$player" "/L$loops" "$movie")
python3 - "$cpu" "$wall" "$scpu" "$swall" "$where" "$SDL_AUDIODRIVER" <<'PY'
import sys
cpu, wall, scpu, swall = map(float, sys.argv[1:5])
print(f"window on {sys.argv[5]}, sound on SDL's {sys.argv[6]} driver, demo played {wall:.1f} s")
print(f"waiting player: {100 * cpu / wall:5.1f} % of one core ({cpu:.2f} s CPU over {wall:.2f} s)")
print(f"pure spin:      {100 * scpu / swall:5.1f} % of one core ({scpu:.2f} s CPU over {swall:.2f} s)")
print(f"ratio spin / waiting: {(scpu / swall) / max(cpu / wall, 1e-9):.1f}")
PY
