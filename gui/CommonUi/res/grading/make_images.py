#!/usr/bin/env python3
"""Draws the grading widgets' images (the pressed section arrows, the
template tree's page and folder icons, the
exposure tool-tip bubble and the colour-wheel knobs) as small PNG files
beside this script. Pixels are fully opaque or fully transparent. Run it
again after changing a drawing; the PNGs are kept in the repository."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Image:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[None for _ in range(w)] for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def save(self, rel):
        path = os.path.join(HERE, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        raw = bytearray()
        for row in self.px:
            raw.append(0)
            for c in row:
                raw += bytes((0, 0, 0, 0)) if c is None else bytes((c[0], c[1], c[2], 255))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def arrow(down, colour):
    img = Image(12, 12)
    for i in range(6):
        for j in range(i, 11 - i):
            if down:
                img.set(j, 3 + i, colour)
            else:
                img.set(3 + i, j, colour)
    return img


def bubble():
    # A 44 x 26 box with a pointer at the bottom left, where the tool tip's
    # anchor lies 20 pixels in.
    img = Image(44, 26)
    fill, edge = (236, 236, 236), (120, 120, 120)
    for y in range(0, 20):
        for x in range(0, 44):
            corner = (x in (0, 43)) and (y in (0, 19))
            if corner:
                continue
            border = x in (0, 43) or y in (0, 19)
            img.set(x, y, edge if border else fill)
    for k in range(6):
        for x in range(20 - (5 - k), 21 + (5 - k)):
            img.set(x, 20 + k, edge if x in (20 - (5 - k), 20 + (5 - k)) else fill)
    return img


def knob(face, rim):
    img = Image(13, 13)
    for y in range(13):
        for x in range(13):
            d2 = (x - 6) ** 2 + (y - 6) ** 2
            if d2 <= 36:
                img.set(x, y, rim if d2 > 20 else face)
    return img


def template_page():
    """A 16 x 16 page with a folded corner and three text lines."""
    img = Image(16, 16)
    edge, face, line = (90, 90, 90), (225, 225, 225), (120, 120, 120)
    for y in range(1, 15):
        for x in range(3, 13):
            if x - 3 > 6 + (y - 1):
                continue  # the folded corner
            border = x in (3, 12) or y in (1, 14) or x - 3 == 6 + (y - 1)
            img.set(x, y, edge if border else face)
    for y in (6, 9, 12):
        for x in range(5, 11):
            img.set(x, y, line)
    return img


def folder():
    """A 16 x 16 folder with a tab."""
    img = Image(16, 16)
    edge, face = (140, 110, 30), (230, 190, 80)
    for y in range(2, 14):
        for x in range(1, 15):
            if y < 4 and x > 6:
                continue  # beside the tab
            border = x in (1, 14) or y in (2, 13) or (y == 4 and x > 6)
            img.set(x, y, edge if border else face)
    return img


arrow(True, (150, 150, 150)).save("icons/Icon_Arrow_down_pressed.png")
arrow(False, (150, 150, 150)).save("icons/Icon_Arrow_right_pressed.png")
bubble().save("ombrelStyle/toolTip.png")
knob((200, 200, 200), (20, 20, 20)).save("circle/Parts_Quillmar20_ColorCircle_Knob_Normal.png")
knob((255, 255, 255), (20, 20, 20)).save("circle/Parts_Quillmar20_ColorCircle_Knob_Push.png")
knob((235, 235, 235), (60, 60, 60)).save("circle/Parts_Quillmar20_ColorCircle_Knob_Hover.png")
template_page().save("icons/Template.png")
folder().save("temp/tempFolder.png")
