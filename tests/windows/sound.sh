#!/usr/bin/env bash
# sound.sh NATIVE_BUILD PLAYER EMULATOR...: the player's sound through the
# win32 backend's waveOut and DirectSound under Wine, compared with the
# movie's track.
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
# The same through DirectSound (the player's /Z), with a movie of its own:
# see below.
#
# Then with no sound device (an .asoundrc whose default is a PCM that does
# not exist, as on a machine without a sound card) the demo movie must play
# to its end without sound, through either driver: the player exits 0 with
# every frame shown.
set -euo pipefail
native=$1
player=$(realpath "$2")
shift 2
emulator=("$@")
here=$(dirname "$(realpath "$0")")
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

# play NAME MOVIE [SWITCH...]: the player plays MOVIE under Wine, in and with
# HOME=$work/NAME (the movie is copied there: a name that starts with a
# slash would be a switch on Windows), with its boxes in $work/NAME/boxes.json.
play() {
  local home=$work/$1
  cp "$2" "$home/demo.vxl"
  shift 2
  if ! (cd "$home" && HOME=$home VEXLA_BACKEND=win32 VEXLA_MESSAGES=$home/boxes.json \
        "${emulator[@]}" "$player" "$@" /S demo.vxl >"$home/out.txt" 2>&1); then
    cat "$home/out.txt" >&2
    echo "the player failed ($(basename "$home"))" >&2
    exit 1
  fi
  grep -q "Total frames played: $frames\\\\r" "$home/boxes.json" || {
    cat "$home/out.txt" >&2
    echo "the movie did not play to its end ($(basename "$home"))" >&2
    exit 1
  }
}

# device NAME FORMAT RATE CHANNELS [PACED]: an .asoundrc in $work/NAME whose
# default device records raw PCM of that format to $work/NAME/played.raw,
# through ALSA's converter into a null device; PACED (bytes per second)
# pipes it through a program that takes it no faster than that, as a sound
# card would, instead of at once.
device() {
  local file=$work/$1/played.raw
  [ -n "${5:-}" ] && file="| python3 $here/sound_pace.py $file $5"
  mkdir -p "$work/$1"
  cat >"$work/$1/.asoundrc" <<ASOUND
pcm.!default {
  type plug
  slave { pcm "recorded"; format $2; rate $3; channels $4 }
}
pcm.recorded {
  type file
  slave.pcm "null"
  file "$file"
  format "raw"
}
ASOUND
}

# compare NAME TRACK BITS [TAIL]: what the device of $work/NAME received must
# be the track (a WAV file), silences left out; with TAIL, it may lack at
# most TAIL bytes of the track's end.
compare() {
python3 - "$2" "$work/$1/played.raw" "$3" "${4:-0}" <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as w:
    expected = w.readframes(w.getnframes())
try:
    played = open(sys.argv[2], "rb").read()
except FileNotFoundError:
    sys.exit("the device received nothing (no file)")
step = int(sys.argv[3]) // 8
tail = int(sys.argv[4])
silence = b"\x80" if step == 1 else b"\x00\x00"
def sound(b):
    return b"".join(b[i:i + step] for i in range(0, len(b) - step + 1, step) if b[i:i + step] != silence)
e, p = sound(expected), sound(played)
print(f"track: {len(expected)} bytes, {len(e)} not silent; device: {len(played)} bytes, {len(p)} not silent")
if len(e) < len(expected) // 2:
    sys.exit("the track is mostly silence: it shows nothing")
if e[:len(p)] != p or len(p) < len(e) - tail:
    n = next((i for i in range(min(len(e), len(p))) if e[i] != p[i]), min(len(e), len(p)))
    sys.exit(f"the device's sound differs from the track from byte {n} of the sound")
PY
}

device sound "$format" "$rate" "$channels"
play sound "$movie"
compare sound "$work/expected/track-0.wav" "$bits"

# DirectSound (the player's /Z).  Wine mixes sound buffers at the rate of
# its device (48000 Hz here, in floating point) whatever the buffer's:
# a 22050 Hz track comes out resampled, sample values changed.  So this
# case plays a movie of its own whose track is 48000 Hz 16-bit stereo,
# which Wine mixes unchanged (on Windows the system's mixer may resample
# too).  Wine runs its sound buffers as far ahead as its device takes
# sound, so the device here takes it at its real rate (a null device takes
# everything at once, and the buffer's play cursor would race past what
# the player has written).  Wine's play cursor is where it mixes, a quarter
# of a second or so before the device hears it: when the movie ends and
# the buffer is closed, what was mixed but not yet heard is lost, so the
# device may lack up to half a second of the track's end.
python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
rate = 48000
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    frames = bytearray()
    for i in range(4 * rate):
        t = i / rate
        left = 12000 * math.sin(2 * math.pi * (220 + 40 * t) * t) + 7000 * math.sin(2 * math.pi * 1375 * t)
        right = 15000 * math.sin(2 * math.pi * 330 * t + 1) + 5000 * math.sin(2 * math.pi * (900 - 60 * t) * t)
        frames += struct.pack("<hh", int(left), int(right))
    w.writeframes(bytes(frames))
PY
"$vexla" encode "$work/expected" --rate 15 --track 0="$work/tone.wav" -o "$work/tone.vxl" >/dev/null
"$vexla" dump "$work/tone.vxl" "$work/tone" >/dev/null
device dsound S16_LE 48000 2 192000
play dsound "$work/tone.vxl" /Z
compare dsound "$work/tone/track-0.wav" 16 96000

for name in none none-dsound; do
  mkdir -p "$work/$name"
  printf 'pcm.!default { type hw; card 99 }\n' >"$work/$name/.asoundrc"
done
play none "$movie"
play none-dsound "$movie" /Z
echo "the movie's sound reached the device whole and in order, through waveOut and through DirectSound;" \
     "without a device the movie played without it"
