"""sound_pace.py FILE RATE: appends what comes on standard input to FILE no
faster than RATE bytes per second, as a sound card takes it.  Wine's ALSA
file device pipes into it; a device opened again (the sound switched off
and on) starts it again, and the recording goes on where it stood.

When this program falls behind (a busy machine did not run it), it does not
catch up by taking sound faster: a sound card that ran dry goes on at its
rate from where it is.  Taking a burst would move Wine's DirectSound
cursors ahead faster than real time, past what the program has written."""
import fcntl, os, sys, time
out, rate = sys.argv[1], int(sys.argv[2])
try:
    fcntl.fcntl(0, 1031, 4096)  # F_SETPIPE_SZ: the pipe holds little
except OSError:
    pass
start, total = None, 0
with open(out, "ab", buffering=0) as f:
    while b := os.read(0, 4096):
        start = start or time.monotonic()
        f.write(b)
        total += len(b)
        ahead = total / rate - (time.monotonic() - start)
        if ahead > 0:
            time.sleep(ahead)
        elif ahead < -0.01:
            start -= ahead  # behind: on from here at the rate, no burst
