#!/usr/bin/env python3
"""Draws the EDL window's chevron icons (right, left, down, up; normal and
"_disable") as 18 x 18 PNG files in K90_image/icon beside this script.
Pixels are fully opaque or fully transparent. Run it again after changing a
drawing; the PNGs are kept in the repository."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 18
NORMAL = (220, 220, 220)
DISABLED = (96, 96, 96)


def png(path, px):
    raw = bytearray()
    for row in px:
        raw.append(0)
        for c in row:
            raw += bytes((0, 0, 0, 0)) if c is None else bytes((c[0], c[1], c[2], 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def chevron_right(colour):
    # Two-pixel strokes meeting at the middle row: a ">" 5 wide, 9 high.
    px = [[None] * SIZE for _ in range(SIZE)]
    for i in range(5):
        for x in (6 + i, 7 + i):
            px[4 + i][x] = colour
            px[12 - i][x] = colour
    return px


def rotate(px):  # a quarter turn clockwise
    return [[px[SIZE - 1 - x][y] for x in range(SIZE)] for y in range(SIZE)]


def main():
    for colour, suffix in ((NORMAL, ""), (DISABLED, "_disable")):
        right = chevron_right(colour)
        down = rotate(right)
        left = rotate(down)
        up = rotate(left)
        for name, px in (("right", right), ("down", down), ("left", left), ("up", up)):
            png(os.path.join(HERE, "K90_image/icon/Icon_chevron_%s%s.png" % (name, suffix)), px)


if __name__ == "__main__":
    main()
