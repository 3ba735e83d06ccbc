#!/usr/bin/env python3
"""Draws the gamma editor's marker pictures and step arrows as small PNG files
beside this script (11 x 11 pixels, fully opaque or fully transparent
pixels). Run it again after changing a drawing; the PNGs are kept in the
repository."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def save(name, rows, colour, folder="GammaEditor"):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for ch in row:
            raw += bytes((colour[0], colour[1], colour[2], 255)) if ch == "#" else bytes((0, 0, 0, 0))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    path = os.path.join(HERE, folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


DOT = ["...........", "....###....", "...#####...", "..#######..", ".#########.", ".#########.",
       ".#########.", "..#######..", "...#####...", "....###....", "..........."]
LEFT = ["...........", "......#....", ".....##....", "....###....", "...####....", "..#####....",
        "...####....", "....###....", ".....##....", "......#....", "..........."]
RIGHT = [row[::-1] for row in LEFT]

save("left.png", LEFT, (40, 40, 40))
save("right.png", RIGHT, (40, 40, 40))
save("mark d_range.png", DOT, (200, 120, 0))
save("mark white limit.png", DOT, (250, 250, 250))
save("mark 18gain.png", DOT, (128, 128, 128))
save("mark black.png", DOT, (20, 20, 20))
save("mark intial gain.png", DOT, (0, 150, 60))


# The group list's move buttons, 22 x 18, and their disabled looks.
UP = []
for y in range(18):
    row = ["."] * 22
    if 3 <= y <= 9:  # head
        half = y - 3
        for x in range(11 - half - 1, 11 + half + 1):
            row[x] = "#"
    elif 10 <= y <= 15:  # shaft
        for x in range(8, 14):
            row[x] = "#"
    UP.append("".join(row))
DOWN = UP[::-1]
ICONS = os.path.join("K90_image", "icon")
save("Icon_MoveUp.png", UP, (230, 230, 230), ICONS)
save("Icon_MoveUp_disable.png", UP, (110, 110, 110), ICONS)
save("Icon_MoveDown.png", DOWN, (230, 230, 230), ICONS)
save("Icon_MoveDown_disable.png", DOWN, (110, 110, 110), ICONS)
