#!/usr/bin/python3
# morbmov_console.py MORBMOV EMULATOR...: morbmov.exe as a person runs it, in
# a console on a pseudo-terminal, with the disc in a CD-ROM drive of Wine's.
#
# Wine in a terminal (plain `wine`, not wineconsole, which opens a window of
# its own) runs a console program on a console of its own whose screen it
# draws on the terminal with escapes; the terminal's screen is followed here
# with pyte (the text, the cursor's visibility, the window title), as a
# person would read it.  The test runs in a Wine prefix of its own, a copy
# of the run's (linked, not copied, but for the registry) with a Wine server
# of its own, where it adds two CD-ROM drives, X: and Y:, on folders of its
# own: dosdevices links, and the drive type in the registry
# (HKLM\Software\Wine\Drives, read by Wine's mount manager when it starts).
# Run in the shared prefix, its consoles disturbed the Wine processes the
# other tests had (the sound and exports tests failed now and then).  The
# archive is the test's own: a sparse file with the movies' ten byte ranges
# filled from a pattern, so that every copy is compared with its range.
#
# Where Wine differs from a Windows console window: Wine's console has an
# empty title at start (Windows shows the program's path or the shell's
# title); Wine hides the terminal's cursor while it draws each change and
# shows it after only when the console's cursor is visible, so a bar drawn
# with the cursor hidden has no "show cursor" escape inside it (that is what
# is checked: the terminal's cursor itself is hidden in both cases while Wine
# draws); and the system's messages are Wine's ("Not ready." where Windows
# says "The device is not ready.").
import os
import pty
import random
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyte

morbmov = os.path.realpath(sys.argv[1])
emulator = sys.argv[2:]
shared = emulator[-1]  # wine.sh PREFIX
work = tempfile.mkdtemp(prefix="morbmov-")
prefix = os.path.join(work, "prefix")
emulator[-1] = prefix
wine_env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
discs = {letter: os.path.join(work, "discs", letter.lower()) for letter in "XY"}


def make_prefix():
    if not os.path.isfile(os.path.join(shared, "system.reg")):
        sys.exit(f"{shared} has no registry on disk yet (scripts/test-windows.sh writes it out)")
    subprocess.run(["cp", "-al", shared, prefix], check=True)
    for name in os.listdir(prefix):
        if name.endswith(".reg"):  # written by the server: a copy of its own
            os.remove(os.path.join(prefix, name))
            shutil.copy2(os.path.join(shared, name), os.path.join(prefix, name))
    drives = []
    for letter, folder in discs.items():
        os.makedirs(folder)
        link = os.path.join(prefix, "dosdevices", letter.lower() + ":")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(folder, link)
        drives.append(f'"{letter.lower()}:"="cdrom"\n')
    path = os.path.join(prefix, "system.reg")
    with open(path) as f:
        lines = f.readlines()
    key = "[Software\\\\Wine\\\\Drives]"
    at = next((i for i, line in enumerate(lines) if line.startswith(key + " ")), None)
    if at is None:
        lines += ["\n", key + " 0\n"] + drives
    else:
        at += 2 if lines[at + 1].startswith("#time=") else 1
        lines[at:at] = drives
    with open(path, "w") as f:
        f.writelines(lines)
    # The server, and Wine's own processes with it, apart from the consoles.
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                 start_new_session=True, env=wine_env)
    subprocess.run(["wineserver", "-p"], check=True, **quiet)
    subprocess.run(["wineboot"], check=True, **quiet)

MOVIES = [  # keyword, offset, length
    ("CRST", 170350322, 1507772), ("MORBVIC3", 171858094, 13074996), ("MORBVIC2", 184933090, 12533872),
    ("MORBVIC1", 197466962, 12868520), ("XMORBIA", 210335482, 1486136), ("XRAVAGER", 211823154, 778160),
    ("ABBEY3", 212601314, 3004304), ("MORBIA1", 215605618, 12497632), ("RINGMEND", 228231378, 702244),
    ("MORBEND", 229134202, 7777752)]
ALL_BYTES = "66,231,388"
PROMPT = ["Please insert your Morbia CD-ROM into drive X: or Y:",
          "and press any key to continue (Q to quit)..."]
HINT = "You can now use the VEXLAPLW program to view the movies!"
HELP = ["Possible keywords:", "CRST     MORBVIC3  MORBVIC2  MORBVIC1  ABBEY3",
        "MORBIA1  RINGMEND  MORBEND   XRAVAGER  XMORBIA"]
TITLE = "Morbmov v1.1 -- "

# The pattern: a block of a mebibyte (not a multiple of the copy's chunks)
# read from a place of its own for each movie.
BLOCK = random.Random(20).randbytes(1 << 20)


def content(row):
    _, _, length = MOVIES[row]
    start = (row * 7919) % len(BLOCK)
    data = (BLOCK * (length // len(BLOCK) + 2))[start:start + length]
    return data


def write_archive(path, size=None):
    with open(path, "wb") as f:
        for row, (_, offset, _) in enumerate(MOVIES):
            f.seek(offset)
            f.write(content(row))
        if size is not None:
            f.truncate(size)


def bar(name, stars=25):
    return f"Extracting to {name + '.VXL':<13}: [{'*' * stars:<25}]"


class Console:
    """morbmov.exe on a terminal of 80 x 24."""

    def __init__(self, args, cwd):
        self.screen = pyte.Screen(80, 24)
        self.titles = []
        self.screen.set_title = self._title
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.status = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvp(emulator[0], emulator + [morbmov] + args)

    def _title(self, text):
        self.titles.append(text)

    def _pump(self, seconds):
        # Reads what arrives in that time; false once the program has ended.
        # (Wine's own processes started with a program may keep the terminal
        # open after it: its end is that of the process.)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.status is None:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
                if pid:
                    self.status = status
            ready, _, _ = select.select([self.fd], [], [], 0.0 if self.status is not None else 0.05)
            if not ready:
                if self.status is not None:
                    return False
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            if not data:
                if self.status is None:
                    self.status = os.waitpid(self.pid, 0)[1]
                return False
            self.stream.feed(data)
            self.raw += data
        return True

    def lines(self):
        text = [line.rstrip() for line in self.screen.display]
        while text and not text[-1]:
            text.pop()
        return text

    def wait_for(self, line, count=1, timeout=60):
        end = time.monotonic() + timeout
        while self.lines().count(line) < count:
            if time.monotonic() > end or not self._pump(0.05):
                raise AssertionError(f"never shown: {line!r}; the screen:\n" + "\n".join(self.lines()))

    def still_waiting(self):
        # A program that waits for a key is still there half a second on.
        return self._pump(0.5)

    def send(self, keys):
        os.write(self.fd, keys.encode())

    def finish(self, timeout=60):
        if self._pump(timeout):
            os.kill(self.pid, signal.SIGKILL)
            raise AssertionError("still running; the screen:\n" + "\n".join(self.lines()))
        os.close(self.fd)
        return os.waitstatus_to_exitcode(self.status)


failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")


def check_copies(what, cwd, rows):
    names = sorted(MOVIES[r][0] + ".VXL" for r in rows)
    check(f"{what}: files", sorted(os.listdir(cwd)), names)
    for r in rows:
        path = os.path.join(cwd, MOVIES[r][0] + ".VXL")
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read() != content(r):
                    failures.append(f"{what}: {MOVIES[r][0]}.VXL differs from the archive's bytes")


def check_given_back(what, run):
    check(f"{what}: title while running", run.titles[:1] and run.titles[0].startswith(TITLE), True)
    check(f"{what}: title at the end (Wine's console had none)", run.titles[-1:], [""])
    check(f"{what}: cursor shown at the end", run.screen.cursor.hidden, False)


def check_bars_hide_cursor(what, run, count):
    # From a bar's head to its line's end the cursor is never shown.
    bars = [part.split(b"\n")[0] for part in run.raw.split(b"Extracting to ")[1:]]
    check(f"{what}: bars drawn", len(bars), count)
    check(f"{what}: bars with the cursor shown", [b for b in bars if b"\x1b[?25h" in b], [])


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


try:
    make_prefix()
    archive = os.path.join(discs["Y"], "MORBDAT.ZPK")
    write_archive(archive)

    # No keyword: all ten, the totals and the hint, then a key ends it.
    out = fresh(os.path.join(work, "all"))
    run = Console([], out)
    run.wait_for(HINT)
    check("all: waits for a key", run.still_waiting(), True)
    check("all: cursor shown at the key wait", run.screen.cursor.hidden, False)
    run.send("x")
    check("all: exit code", run.finish(), 1)
    check("all: screen", run.lines(),
          [""] + [bar(m[0]) for m in MOVIES] + ["", f"10 file(s) copied ({ALL_BYTES} bytes)", "", HINT])
    check_copies("all", out, range(10))
    check_bars_hide_cursor("all", run, 10)
    check_given_back("all", run)

    # Keywords in any case, one twice, and /NOGETCH: no hint and no wait.
    out = fresh(os.path.join(work, "some"))
    run = Console(["ringmend", "Crst", "CRST", "/nogetch"], out)
    check("some: exit code", run.finish(), 1)
    check("some: screen", run.lines(),
          ["", bar("CRST"), bar("RINGMEND"), "", "2 file(s) copied (2,210,016 bytes)"])
    check_copies("some", out, [0, 8])
    check_given_back("some", run)

    # An unknown keyword: nothing is copied, no key is awaited.
    out = fresh(os.path.join(work, "unknown"))
    run = Console(["crst", "foo"], out)
    check("unknown: exit code", run.finish(), 0)
    check("unknown: screen", run.lines(), ["", "Unrecognized keyword: FOO"] + HELP)
    check_copies("unknown", out, [])

    # No disc: the prompt names both drives; a key tries them again, and the
    # disc put into Y: meanwhile is found there.
    os.rename(archive, archive + ".away")
    out = fresh(os.path.join(work, "prompt"))
    run = Console(["xravager", "/NOGETCH"], out)
    run.wait_for(PROMPT[1])
    check("prompt: cursor shown", run.screen.cursor.hidden, False)
    run.send("k")
    run.wait_for(PROMPT[1], count=2)
    os.rename(archive + ".away", archive)
    run.send(" ")
    check("prompt: exit code", run.finish(), 1)
    check("prompt: screen", run.lines(),
          [""] + PROMPT + PROMPT + [bar("XRAVAGER"), "", "1 file(s) copied (778,160 bytes)"])
    check_copies("prompt", out, [5])

    # Q at the prompt quits at once, without more text; so does Ctrl-C,
    # and the title comes back (through the console's control handler or,
    # as the platform library is a DLL, at its unloading: this does not tell
    # which).  Ctrl-C's exit code is the system's (0xC000013A on Windows, 0
    # under Wine): not compared.
    os.rename(archive, archive + ".away")
    for key, code in (("q", 0), ("\x03", None)):
        what = f"quit with {key!r}"
        out = fresh(os.path.join(work, "quit"))
        run = Console([], out)
        run.wait_for(PROMPT[1])
        run.send(key)
        exit_code = run.finish()
        if code is not None:
            check(f"{what}: exit code", exit_code, code)
        check(f"{what}: screen", run.lines(), [""] + PROMPT)
        check_copies(what, out, [])
        check_given_back(what, run)
    os.rename(archive + ".away", archive)

    # Failures of single movies, each followed by the next: an output name
    # taken by a folder, an archive that ends inside a movie, and the disc
    # that cannot be read (a file whose reads fail with an I/O error: the
    # process's own memory at addresses it has not mapped).
    out = fresh(os.path.join(work, "short"))
    os.makedirs(os.path.join(out, "CRST.VXL"))
    write_archive(archive, MOVIES[6][1] + 1000000)
    run = Console(["crst", "xravager", "abbey3", "ringmend", "/nogetch"], out)
    check("short: exit code", run.finish(), 1)
    check("short: screen", run.lines(),
          ["", "Error opening CRST.VXL for writing!", "Access denied.", bar("XRAVAGER"), bar("ABBEY3", 8),
           "Premature EOF in Y:\\MORBDAT.ZPK! Length too long?", bar("RINGMEND", 0),
           "Premature EOF in Y:\\MORBDAT.ZPK! Length too long?", "", "1 file(s) copied (778,160 bytes)"])
    os.rmdir(os.path.join(out, "CRST.VXL"))
    check_copies("short", out, [5])

    os.remove(archive)
    os.symlink("/proc/self/mem", os.path.join(discs["X"], "MORBDAT.ZPK"))
    out = fresh(os.path.join(work, "unreadable"))
    run = Console(["xravager"], out)
    run.wait_for("Error reading from X:\\MORBDAT.ZPK!")
    check("unreadable: waits for a key", run.still_waiting(), True)
    run.send("\r")
    check("unreadable: exit code", run.finish(), 0)
    check("unreadable: screen", run.lines(),
          ["", bar("XRAVAGER", 0), "Error reading from X:\\MORBDAT.ZPK!", "Not ready."])
    check_copies("unreadable", out, [])
    check_given_back("unreadable", run)
finally:
    for step in ("-k", "-w"):
        subprocess.run(["wineserver", step], env=wine_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print("FAILED", failure)
print(f"morbmov under Wine: {len(failures)} failures")
sys.exit(1 if failures else 0)
