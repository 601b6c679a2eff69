#!/usr/bin/env bash
# exports_sound.sh NATIVE_BUILD PROGRAM EMULATOR...: a program that loads
# vexlaplw.exe by name plays a movie's sound through the exports
# (tests/windows/exports_sound.c), through waveOut and through DirectSound,
# at a table of volumes and pans; what Wine's sound device received is
# measured against the movie's track as `vexla dump` writes it.
#
# The device: an .asoundrc in a HOME of each case's own makes Wine's ALSA
# device "default" a file, piped through tests/windows/sound_pace.py, which
# takes the sound at its real rate as a sound card would (Wine's DirectSound
# otherwise mixes as fast as the device takes it, ahead of what was written).
#
# The movies, made by our writer, have a 48000 Hz 16-bit tone on track 0,
# stereo or mono: Wine mixes at 48000 Hz, so its DirectSound mixer passes
# such a track through without resampling it.
#
# What each case must hear (tests/windows/sound_levels.py): the track, in
# order, each channel scaled by the gain the library's conversion of volume
# and pan promises:
#   waveOut:     the device's linear volume per channel, 65535 = 1.0;
#                pan attenuates the other channel linearly;
#   DirectSound: hundredths of a decibel on the buffer, volume 32768 = 0 dB
#                down to 0 = -100 dB (mapped linearly onto the decibels),
#                pan -100 dB (hard left) to +100 dB (hard right) on the
#                other channel.
# At full volume in the middle that is the track byte for byte.  A mono
# track plays on both channels: through DirectSound panned as a stereo one,
# through waveOut at the one volume of a mono device, the low word's, as
# Windows has it (so the pan does not move it, and hard right silences it).  A movie opened
# without the pan and volume flags: the DirectSound driver refuses
# VexlaVolumePan (the program checks its answer) and the track plays whole.
#
# Tolerances: waveOut's volume is a linear factor on the samples, applied in
# floating point and rounded: 0.01 dB.  Wine's DirectSound mixer turns
# hundredths of a decibel into a factor as 2^(x/600), 6 dB per halving,
# where Windows' is 10^(x/2000), 6.02 dB: Wine attenuates 0.34% more (in
# dB) than Windows, 0.17 dB at -50 dB; allowed: 0.5% of the attenuation
# plus 0.02 dB.  On both, a device that rounds samples down rather than to
# the nearest may lower a level by up to one step of a sample, which at
# -50 dB (samples of about 30) is 0.3 dB more (sound_levels.py works it
# out per case).  A channel promised silence (-100 dB) must have no sample
# above 1.
#
# The end of the sound: DirectSound's play cursor under Wine is where it
# mixes, some tenths of a second before the device hears it, and the
# buffer holds a quarter of a second beyond what the library counts as
# played: closing the movie as soon as its last frame is due would cut
# the sound's end (on Windows too, by the system's own latency).  So the
# program lets the sound play out for 0.8 s after the last frame, as a
# program that wants its sound's end heard does; then none was seen
# missing, and up to 0.2 s may be.  waveOut loses none.
#
# Switching the sound off and on again (VexlaSoundOnOff): the device plays
# a start of the track up to at most where it went off, then the track from
# where it came on, at the level asked for before.
set -euo pipefail
native=$1
program=$(realpath "$2")
shift 2
emulator=("$@")
here=$(dirname "$(realpath "$0")")
bin=$(dirname "$program")
vexla=$native/tools/vexla/vexla
[ -x "$vexla" ] && [ -f "$native/demo.vxl" ] || { echo "no vexla tool or demo movie in $native: build it first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The movies: 24 of the demo's pictures at 15 per second with a tone under
# them, stereo (another tone on each channel) and mono.  Each channel keeps
# away from 0 (2000 to 18000 in size): at every level of the table a frame
# of the track is never all zero, so all-zero frames are the device's own
# silence.
"$vexla" dump "$native/demo.vxl" "$work/demo" >/dev/null
mkdir "$work/frames"
cp $(ls "$work"/demo/frame-*.png | head -24) "$work/frames/"
python3 - "$work" <<'PY'
import math, struct, sys, wave
rate = 48000
for name, channels in (("stereo", 2), ("mono", 1)):
    with wave.open(f"{sys.argv[1]}/{name}.wav", "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(24 * rate // 15):
            t = i / rate
            left = 10000 + 5000 * math.sin(2 * math.pi * (220 + 40 * t) * t) + 3000 * math.sin(2 * math.pi * 1375 * t)
            right = -10000 - 5000 * math.sin(2 * math.pi * 330 * t + 1) - 3000 * math.sin(2 * math.pi * (900 - 60 * t) * t)
            frames += struct.pack("<hh", int(left), int(right)) if channels == 2 else struct.pack("<h", int(left))
        w.writeframes(bytes(frames))
PY
for movie in stereo mono; do
  "$vexla" encode "$work/frames" --rate 15 --track 0="$work/$movie.wav" -o "$work/$movie.vxl" >/dev/null
  "$vexla" dump "$work/$movie.vxl" "$work/$movie" >/dev/null
done

# promise MOVIE DRIVER VOLUME PAN [nocontrol]: the gains of the left and
# right channel that the library's conversion of volume and pan gives on
# that driver.
promise() {
  python3 - "$@" <<'PY'
import sys
movie, driver = sys.argv[1], sys.argv[2]
volume, pan = min(int(sys.argv[3]), 65536), min(int(sys.argv[4]), 65536)
if driver == "dsound" and sys.argv[5:] == ["nocontrol"]:
    print(1.0, 1.0)  # a buffer made without the controls refuses them
elif driver == "waveout":
    v = min(volume, 65535)
    right = v * pan // 32768 if pan < 32768 else v
    left = v * (65536 - pan) // 32768 if pan > 32768 else v
    # A mono device has one volume, the low word's (the left one), as on
    # Windows: pan does not move a mono track, and hard right silences it.
    if movie == "mono":
        right = left
    print(left / 65535, right / 65535)
else:
    v = min(volume, 32768)
    pan100 = pan * 20000 // 65536 - 10000
    volume100 = (v * 100000 // 32768 + 5) // 10 - 10000
    def gain(db100):
        return 0.0 if db100 <= -10000 else 10 ** (db100 / 2000)
    print(gain(volume100 - max(pan100, 0)), gain(volume100 + min(pan100, 0)))
PY
}

# play NAME MOVIE DRIVER VOLUME PAN [OPTION...]: the program plays
# $work/MOVIE.vxl in $work/NAME, with a device of its own there.
play() {
  local name=$1 home=$work/$1 movie=$2
  shift 2
  mkdir -p "$home"
  cp "$work/$movie.vxl" "$home/movie.vxl"
  cat >"$home/.asoundrc" <<ASOUND
pcm.!default {
  type plug
  slave { pcm "recorded"; format S16_LE; rate 48000; channels 2 }
}
pcm.recorded {
  type file
  slave.pcm "null"
  file "| python3 $here/sound_pace.py $home/played.raw 192000"
  format "raw"
}
ASOUND
  if ! (cd "$home" && HOME=$home VEXLA_BACKEND=win32 WINEPATH="$bin" \
        "${emulator[@]}" "$program" vexlaplw.exe "$1" movie.vxl "$2" "$3" got.raw "${@:4}" >"$home/out.txt" 2>&1); then
    cat "$home/out.txt" >&2
    echo "the program failed ($name)" >&2
    exit 1
  fi
  # The sound the exports handed out is the track.
  python3 - "$work/$movie/track-0.wav" "$home/got.raw" <<'PY' || { echo "($name)" >&2; exit 1; }
import sys, wave
with wave.open(sys.argv[1]) as w:
    expected = w.readframes(w.getnframes())
if open(sys.argv[2], "rb").read() != expected:
    sys.exit("VexlaGetTrackData's sound is not the track")
PY
}

# Per driver: the tolerance in dB (absolute, and a share of the promised
# attenuation), and the bytes of the track's end that may be missing.
declare -A tolerance=([waveout]="0.01 0" [dsound]="0.02 0.005")
declare -A tail=([waveout]=0 [dsound]=38400)

# measure NAME MOVIE DRIVER VOLUME PAN [OPTION...]: plays the case and
# compares what the device received with what was promised.
measure() {
  local name=$1 movie=$2 driver=$3 volume=$4 pan=$5 options=${*:6} left right onoff=()
  play "$name" "$movie" "$driver" "$volume" "$pan" $options
  read -r left right < <(promise "$movie" "$driver" "$volume" "$pan" $options)
  if [[ $options == *off=* ]]; then
    onoff=("$(awk '/^off at byte/ {o = $4} /^on at byte/ {print o "," $4}' "$work/$name/out.txt")")
  fi
  echo "== $name: $movie, $driver, volume $volume pan $pan $options ${onoff[*]}: promised left $left right $right"
  python3 "$here/sound_levels.py" "$work/$movie/track-0.wav" "$work/$name/played.raw" "$left" "$right" \
    ${tolerance[$driver]} "${tail[$driver]}" "${onoff[@]}" || { cat "$work/$name/out.txt"; return 1; }
}

status=0
while read -r name movie driver volume pan options; do
  [[ -z $name || $name == "#"* ]] && continue
  measure "$name" "$movie" "$driver" "$volume" "$pan" $options || status=1
done <<'CASES'
wave-full        stereo waveout 65536 32768
wave-half        stereo waveout 32768 32768
wave-left        stereo waveout 65536 0
wave-right       stereo waveout 65536 65536
wave-mixed       stereo waveout 49152 16384
wave-mono-mixed  mono   waveout 49152 16384
wave-mono-right  mono   waveout 65536 65536
ds-full          stereo dsound  32768 32768
ds-half          stereo dsound  16384 32768
ds-left          stereo dsound  32768 0
ds-right         stereo dsound  70000 65536
ds-mixed         stereo dsound  29491 24576
ds-mono-mixed    mono   dsound  29491 40960
ds-no-control    stereo dsound  16384 0     nocontrol

# Off before frame 4, on again before frame 8 (the first frame brings 0.3 s
# of sound: 0.77 s of the track come after the sound is on again), at full
# level and at another, which the sound keeps when it comes back on.
wave-onoff       stereo waveout 65536 32768 off=4 on=8
wave-onoff-mixed stereo waveout 49152 16384 off=4 on=8
ds-onoff         stereo dsound  32768 32768 off=4 on=8
ds-onoff-mixed   stereo dsound  29491 24576 off=4 on=8
CASES
exit $status
