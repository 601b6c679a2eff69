"""What a sound device played, against the track it was given.

    sound_levels.py TRACK.wav PLAYED.raw LEFT RIGHT DB REL TAIL [ON_OFF]

TRACK is the movie's 16-bit track as `vexla dump` writes it, PLAYED the raw
16-bit stereo PCM the device received (a mono track plays on both channels).  The device's silence is
left out first: all-zero frames, which the track (a tone that keeps away
from 0 on both channels) never has at any level tested, are the device's
own (Wine fills gaps with them, and the device's start and end).  What remains must be the track, in order, each
channel scaled by one gain: LEFT and RIGHT are the gains the library's
conversion of volume and pan promises; a measured gain may lie DB decibels
plus the share REL of the promised attenuation (in dB) from it.  A channel
promised silence must have no sample above 1.  A
gain of 1 on both channels asks for the track byte for byte.  It may lack at
most TAIL bytes of the track's end.

With ON_OFF ("OFF,ON": byte offsets in the track where the sound was
switched off and on again), what was played is a start of the track that
ends at or before OFF, then the track from ON on, at the same levels.
"""
import math
import struct
import sys
import wave

def frames_of(data, channels=2):
    if channels == 1:
        return [(s, s) for (s,) in struct.iter_unpack("<h", data[: len(data) // 2 * 2])]
    n = len(data) // 4
    return list(struct.iter_unpack("<hh", data[: 4 * n]))


def without_gaps(frames):
    return [f for f in frames if f != (0, 0)]


def gain(played, expected, channel):
    pe = sum(p[channel] * e[channel] for p, e in zip(played, expected))
    ee = sum(e[channel] * e[channel] for e in expected)
    return pe / ee


def decibels(g):
    return 20 * math.log10(g) if g > 0 else -math.inf


def allowances(expected, promised, absolute, share):
    """Per channel: the tolerance on the gain in dB, and how far a sample may
    lie from the track's sample times the promised gain."""
    out = []
    for channel, want in enumerate(promised):
        if promised == [1.0, 1.0]:
            out.append((0.0, 0))  # byte for byte
        elif want == 0:
            out.append((0.0, 1))
        else:
            # A device that rounds each sample to a whole number may shift
            # it by up to one (floor in place of round): at a low level
            # that moves the measured gain by up to Σ|e| / (gain Σe²).
            rounding = sum(abs(e[channel]) for e in expected) / (want * sum(e[channel] ** 2 for e in expected))
            tolerance = absolute + share * abs(decibels(want)) + decibels(1 + rounding)
            # The samples must be the track's scaled, give or take rounding
            # and the tolerance on the gain: else it is another sound.
            limit = 2 + (10 ** (tolerance / 20) - 1) * max(abs(e[channel]) for e in expected) * want
            out.append((tolerance, limit))
    return out


def main():
    track, played_file = sys.argv[1], sys.argv[2]
    promised = [float(sys.argv[3]), float(sys.argv[4])]
    absolute, share, tail = float(sys.argv[5]), float(sys.argv[6]), int(sys.argv[7])
    with wave.open(track) as w:
        assert w.getsampwidth() == 2, "a 16-bit track"
        expected = frames_of(w.readframes(w.getnframes()), w.getnchannels())
    while expected and expected[-1] == (0, 0):
        expected.pop()  # the writer's padding of the last chunk
    if (0, 0) in expected:
        sys.exit("the track has all-zero frames: they cannot be told from the device's silence")
    try:
        played = without_gaps(frames_of(open(played_file, "rb").read()))
    except FileNotFoundError:
        sys.exit("the device received nothing (no file)")
    allowed = allowances(expected, promised, absolute, share)

    def like(p, e):  # a played frame is the track's, scaled
        return all(abs(p[c] - promised[c] * e[c]) <= allowed[c][1] for c in (0, 1))

    if len(sys.argv) > 8:
        off, on = (int(x) // 4 for x in sys.argv[8].split(","))  # a stereo track
        # The longest start of the track that was played, then the rest.
        n = next((i for i in range(min(len(played), off + 1)) if not like(played[i], expected[i])),
                 min(len(played), off))
        if n > off:
            sys.exit(f"the device played the track past where the sound went off ({n} > {off} frames)")
        print(f"played the track's first {n} frames, to {off - n} frames before it went off")
        if not all(like(p, e) for p, e in zip(played[n:], expected[on:])) or len(played) - n > len(expected) - on:
            sys.exit(f"after {n} frames the device played something else than the track from where it came on")
        expected = expected[:n] + expected[on:]
    print(f"track: {len(expected)} frames not silent; device: {len(played)} frames not silent")
    if promised == [0.0, 0.0]:
        if played:
            sys.exit("the device played sound where silence was promised")
        print("the device played silence, as promised")
        return
    if len(played) < len(expected) - tail // 4:
        sys.exit(f"the device lacks {len(expected) - len(played)} frames of the track's end")
    if len(played) > len(expected):
        sys.exit("the device played more than the track")
    if promised == [1.0, 1.0]:
        if played != expected[: len(played)]:
            i = next(i for i in range(len(played)) if played[i] != expected[i])
            sys.exit(f"the device's sound differs from the track from frame {i} of the sound")
        print("the device played the track byte for byte")
        return
    expected = expected[: len(played)]
    failed = False
    for channel, name in enumerate(("left", "right")):
        g, want = gain(played, expected, channel), promised[channel]
        tolerance, limit = allowed[channel]
        worst = max(abs(p[channel] - want * e[channel]) for p, e in zip(played, expected))
        if want == 0:
            ok = abs(g) <= 0.0001 and worst <= limit
            print(f"{name}: gain {g:.6f}, promised silence; largest sample {worst:.0f}")
        else:
            off_by = decibels(g) - decibels(want) if g > 0 else -math.inf
            ok = abs(off_by) <= tolerance and worst <= limit
            print(f"{name}: gain {g:.6f} ({decibels(g):.3f} dB), promised {want:.6f} ({decibels(want):.3f} dB),"
                  f" {off_by:+.3f} dB off (allowed {tolerance:.3f}); largest difference from the scaled track"
                  f" {worst:.1f} (allowed {limit:.1f})")
        failed |= not ok
    if failed:
        sys.exit("a channel's level is not the one promised")


main()
