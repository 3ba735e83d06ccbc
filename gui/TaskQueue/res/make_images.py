#!/usr/bin/env python3
"""Draws the export panel's audio-select icons (all, some, no channel pairs
checked; each normal and disabled) as 18x18 PNG files beside this script.
Run it again after changing a drawing; the PNGs are kept in the repository."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 18


def png(pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for c in row:
            raw += bytes((0, 0, 0, 0)) if c is None else bytes((c[0], c[1], c[2], 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b"")


def draw(mark, frame, ink):
    px = [[None] * SIZE for _ in range(SIZE)]
    for i in range(1, SIZE - 1):  # the box
        px[1][i] = px[SIZE - 2][i] = px[i][1] = px[i][SIZE - 2] = frame
    if mark == "check":
        for x, y in [(4, 9), (5, 10), (6, 11), (7, 12), (8, 11), (9, 10), (10, 9), (11, 8), (12, 7), (13, 6)]:
            px[y][x] = px[y - 1][x] = ink
    elif mark == "dash":
        for x in range(5, 13):
            px[8][x] = px[9][x] = ink
    return px


STATES = {"selected": "check", "some_selected": "dash", "unselected": None}
for folder, mark in STATES.items():
    for name, frame, ink in [("rest", (200, 200, 200), (240, 240, 240)), ("disabled", (90, 90, 90), (110, 110, 110))]:
        path = os.path.join(HERE, "checkbox", folder, name + ".png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(png(draw(mark, frame, ink)))
