#!/usr/bin/env bash
# sound.sh NATIVE_BUILD PLAYER EMULATOR...: the player's sound through the
# win32 backend's waveOut under Wine, compared with the movie's track.
#
# Wine plays to the ALSA device "default" of the user's .asoundrc: the test
# gives Wine a HOME of its own whose .asoundrc makes that device a file
# (raw PCM, in the track's own format through ALSA's converter, into a null
# device).  The player plays the native build's demo movie (made by our
# writer) with VEXLA_BACKEND=win32, and what reached the file must be the
# track's PCM as `vexla dump` writes it, every byte in order.  Silences
# are left out of both before they are compared: Wine feeds the device
# silence of its own when the player's buffers come late (on Windows the
# device would pause instead), and the null device takes it at once.
#
# Then with no sound device (an .asoundrc whose default is a PCM that does
# not exist, as on a machine without a sound card) the same movie must play
# to its end, without sound: the player exits 0 with every frame shown.
set -euo pipefail
native=$1
player=$(realpath "$2")
shift 2
emulator=("$@")
movie=$native/demo.vxl
vexla=$native/tools/vexla/vexla
[ -f "$movie" ] && [ -x "$vexla" ] || { echo "no demo movie or vexla tool in $native: build it first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$vexla" dump "$movie" "$work/expected" >/dev/null
read -r rate bits channels < <(python3 - "$work/expected/track-0.wav" <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as w:
    print(w.getframerate(), 8 * w.getsampwidth(), w.getnchannels())
PY
)
format=$([ "$bits" = 8 ] && echo U8 || echo S16_LE)
frames=$(ls "$work/expected"/frame-*.png | wc -l)

# play NAME: the player plays the movie under Wine, in and with HOME=$work/NAME
# (the movie is copied there: a name that starts with a slash would be a
# switch on Windows), with its boxes in $work/NAME/boxes.json.
play() {
  local home=$work/$1
  cp "$movie" "$home/demo.vxl"
  if ! (cd "$home" && HOME=$home VEXLA_BACKEND=win32 VEXLA_MESSAGES=$home/boxes.json \
        "${emulator[@]}" "$player" /S demo.vxl >"$home/out.txt" 2>&1); then
    cat "$home/out.txt" >&2
    echo "the player failed ($1)" >&2
    exit 1
  fi
  grep -q "Total frames played: $frames\\\\r" "$home/boxes.json" || {
    cat "$home/out.txt" >&2
    echo "the movie did not play to its end ($1)" >&2
    exit 1
  }
}

mkdir -p "$work/sound"
cat >"$work/sound/.asoundrc" <<ASOUND
pcm.!default {
  type plug
  slave { pcm "recorded"; format $format; rate $rate; channels $channels }
}
pcm.recorded {
  type file
  slave.pcm "null"
  file "$work/sound/played.raw"
  format "raw"
}
ASOUND
play sound
python3 - "$work/expected/track-0.wav" "$work/sound/played.raw" "$bits" <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as w:
    expected = w.readframes(w.getnframes())
try:
    played = open(sys.argv[2], "rb").read()
except FileNotFoundError:
    sys.exit("the device received nothing (no file)")
step = int(sys.argv[3]) // 8
silence = b"\x80" if step == 1 else b"\x00\x00"
def sound(b):
    return b"".join(b[i:i + step] for i in range(0, len(b) - step + 1, step) if b[i:i + step] != silence)
e, p = sound(expected), sound(played)
print(f"track: {len(expected)} bytes, {len(e)} not silent; device: {len(played)} bytes, {len(p)} not silent")
if len(e) < len(expected) // 2:
    sys.exit("the track is mostly silence: it shows nothing")
if e != p:
    n = next((i for i in range(min(len(e), len(p))) if e[i] != p[i]), min(len(e), len(p)))
    sys.exit(f"the device's sound differs from the track from byte {n} of the sound")
PY

mkdir -p "$work/none"
printf 'pcm.!default { type hw; card 99 }\n' >"$work/none/.asoundrc"
play none
echo "the movie's sound reached the device whole and in order; without a device the movie played without it"
