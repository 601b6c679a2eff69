#!/usr/bin/env bash
# Rate fitting, measured with the real clock: the demo movie's frames are
# encoded again with --max-rate at a fraction of the demo's busiest second,
# then played once with reading throttled to that figure (vexla info --play
# --simulate), with and without the fitting.  Reports frames and sound
# skipped, and the playing time over the movie's own length (1.00 = on time).
#
#   bench/fit_rate_play.sh [BUILD_DIR] [FRACTION]     (defaults build/default, 0.5)
set -euo pipefail
build=${1:-build/default}; fraction=${2:-0.5}
vexla="$build/tools/vexla/vexla"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
demo="$build/demo.vxl"
[ -f "$demo" ] || { echo "no $demo: build the default preset first" >&2; exit 1; }
"$vexla" dump "$demo" "$work/frames" >/dev/null
json=$("$vexla" info --json "$demo")
field() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p" <<<"$2"; }
busiest=$(field highest_rate "$json"); frames=$(field frame_count "$json")
limit=$(awk -v b="$busiest" -v f="$fraction" 'BEGIN { printf "%d", b * f }')
sound=(); [ -f "$work/frames/track-0.wav" ] && sound=(--track "0=$work/frames/track-0.wav")
"$vexla" encode --rate 15 "${sound[@]}" "$work/frames/frame-%05d.png" -o "$work/exact.vxl" >/dev/null
"$vexla" encode --rate 15 "${sound[@]}" --max-rate "$limit" "$work/frames/frame-%05d.png" -o "$work/fit.vxl" >/dev/null
export VEXLA_BACKEND=sdl SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
for movie in exact fit; do
  out=$("$vexla" info --json --play --simulate "$limit" "$work/$movie.vxl")
  rate=$(field highest_rate "$("$vexla" info --json "$work/$movie.vxl")")
  total=$(field total_time "$out")
  printf '%-5s busiest second %8s B (limit %s): frames skipped %s, sound skips %s, time/movie %.2f\n' \
    "$movie" "$rate" "$limit" "$(field frames_skipped "$out")" "$(field sound_skips "$out")" \
    "$(awk -v t="$total" -v n="$frames" 'BEGIN { print t / (n * 1000 / 15) }')"
done
