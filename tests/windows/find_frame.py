#!/usr/bin/env python3
"""find_frame.py SCREEN.ppm FRAME.ppm...: which of the movie's frames the
screen shows, whole and pixel for pixel, and where.

Prints "INDEX X Y" (INDEX counts the frames given from 0; X, Y the place of
the frame's top left pixel on the screen) for every frame found, one a line,
and exits with 1 when none is.  The frames are found by their most varied
row, looked for in every row of the screen, then compared whole."""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum, with comments between
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise SystemExit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise SystemExit(f"{path}: short")
    return width, height, pixels


def main():
    sw, sh, screen = read_ppm(sys.argv[1])
    screen_rows = [screen[y * sw * 3:(y + 1) * sw * 3] for y in range(sh)]
    found = False
    for index, path in enumerate(sys.argv[2:]):
        fw, fh, frame = read_ppm(path)
        rows = [frame[y * fw * 3:(y + 1) * fw * 3] for y in range(fh)]
        key = max(range(fh), key=lambda y: len({rows[y][x:x + 3] for x in range(0, fw * 3, 3)}))
        for sy in range(key, sh - (fh - 1 - key)):
            start = 0
            while True:
                at = screen_rows[sy].find(rows[key], start)
                if at < 0:
                    break
                start = at + 1
                if at % 3:
                    continue
                x, y = at // 3, sy - key
                if x + fw <= sw and all(screen_rows[y + r][at:at + fw * 3] == rows[r] for r in range(fh)):
                    print(index, x, y)
                    found = True
    sys.exit(0 if found else 1)


if __name__ == "__main__":
    main()
