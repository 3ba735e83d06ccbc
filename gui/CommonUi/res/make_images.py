#!/usr/bin/env python3
"""Draws the common widgets' resource images (timecode digits and captions,
dialog icons, arrows, title-bar pieces, the logo) as small PNG files beside
this script. Every pixel is either fully opaque or fully transparent, so a
widget that draws an image over a coloured cell shows that colour where the
image is empty. Run it again after changing a drawing; the PNGs are kept in
the repository."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Image:
    def __init__(self, w, h, fill=None):
        self.w, self.h = w, h
        self.px = [[fill for _ in range(w)] for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # inclusive corners
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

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


INK = (230, 230, 230)

# Seven segments in a 12 x 23 cell: a top, b upper right, c lower right,
# d bottom, e lower left, f upper left, g middle.
SEGMENTS = {
    "0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc",
    "5": "afgcd", "6": "afgedc", "7": "abc", "8": "abcdefg", "9": "abcdfg", "-": "g",
}


def seven_segment(ch):
    img = Image(12, 23)
    left, right, top, mid, bottom = 2, 8, 2, 10, 19
    for s in SEGMENTS[ch]:
        if s == "a":
            img.rect(left + 1, top, right, top + 1, INK)
        elif s == "g":
            img.rect(left + 1, mid, right, mid + 1, INK)
        elif s == "d":
            img.rect(left + 1, bottom, right, bottom + 1, INK)
        elif s == "f":
            img.rect(left, top + 1, left + 1, mid, INK)
        elif s == "e":
            img.rect(left, mid + 1, left + 1, bottom, INK)
        elif s == "b":
            img.rect(right, top + 1, right + 1, mid, INK)
        elif s == "c":
            img.rect(right, mid + 1, right + 1, bottom, INK)
    return img


# A 3 x 5 font for the captions, drawn two pixels per dot.
FONT = {
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "n": ["...", "##.", "#.#", "#.#", "#.#"],
    "O": ["###", "#.#", "#.#", "#.#", "###"],
    "u": ["...", "#.#", "#.#", "#.#", "###"],
    "t": [".#.", "###", ".#.", ".#.", ".##"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "r": ["...", "#.#", "##.", "#..", "#.."],
}


def caption(text, width):
    img = Image(width, 23)
    x = 2
    for ch in text:
        for row, line in enumerate(FONT[ch]):
            for col, dot in enumerate(line):
                if dot == "#":
                    img.rect(x + 2 * col, 7 + 2 * row, x + 2 * col + 1, 8 + 2 * row, INK)
        x += 8
    return img


def timecode_images():
    for d in "0123456789":
        seven_segment(d).save(f"timecode_img/Icon_TC_Number_{d}.png")
    seven_segment("-").save("timecode_img/Icon_TC_Hyphen.png")
    colon = Image(8, 23)
    colon.rect(3, 7, 4, 8, INK)
    colon.rect(3, 15, 4, 16, INK)
    colon.save("timecode_img/Icon_TC_Colon.png")
    period = Image(8, 23)
    period.rect(3, 18, 4, 19, INK)
    period.save("timecode_img/Icon_TC_Period.png")
    caption("In", 20).save("timecode_img/Icon_Text_In.png")
    caption("Out", 34).save("timecode_img/Icon_Text_Out.png")
    caption("Dur", 34).save("timecode_img/Icon_Text_Dur.png")
    Image(34, 23).save("timecode_img/Icon_Blank.png")


def dialog_icons():
    warn = Image(32, 32)
    for y in range(3, 30):  # a triangle, apex at the top
        half = (y - 3) * 14 // 26
        warn.rect(16 - half - 1, y, 15 + half + 1, y, (240, 190, 40))
    warn.rect(15, 10, 16, 21, (30, 30, 30))
    warn.rect(15, 24, 16, 26, (30, 30, 30))
    warn.save("K90_image/png/dialog/warnning.png")
    err = Image(32, 32)
    for y in range(32):
        for x in range(32):
            if (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 15 ** 2:
                err.set(x, y, (210, 50, 50))
    for i in range(9, 23):
        for t in (0, 1):
            err.set(i + t, i, (250, 250, 250))
            err.set(31 - i - t, i, (250, 250, 250))
    err.save("K90_image/png/dialog/error.png")


def arrows():
    right = Image(16, 16)
    for x in range(5, 12):
        right.rect(x, 3 + (x - 5), x, 12 - (x - 5), INK)
    right.save("K90_image/icon/Icon_Arrow_right.png")
    down = Image(16, 16)
    for y in range(5, 12):
        down.rect(3 + (y - 5), y, 12 - (y - 5), y, INK)
    down.save("K90_image/icon/Icon_Arrow_down.png")


def chrome():
    # Title-bar border images: a black edge around the bar colour.
    for name, centre in (("titlebar_active", (78, 78, 78)), ("titlebar_inactive", (66, 66, 66))):
        img = Image(3, 3, (0, 0, 0))
        img.set(1, 1, centre)
        img.save(f"ombrelStyle/{name}.png")
    for name, centre in (("vtitlebar", (3, 3, 3)), ("vtitlebar_bg", (3, 3, 3))):
        img = Image(3, 3, (0, 0, 0))
        img.set(1, 1, centre)
        img.save(f"ombrelStyle/{name}.png")
    # Close button: an X on a square, per state.
    states = {
        "close_active": ((100, 100, 100), INK),
        "close_active_hover": ((120, 120, 120), (255, 255, 255)),
        "close_active_pressed": ((40, 40, 40), INK),
        "close_inactive": ((90, 90, 90), (160, 160, 160)),
        "close_inactive_hover": ((110, 110, 110), (200, 200, 200)),
        "close_inactive_pressed": ((40, 40, 40), (160, 160, 160)),
    }
    for name, (bg, ink) in states.items():
        img = Image(16, 16, bg)
        for i in range(4, 12):
            img.set(i, i, ink)
            img.set(15 - i, i, ink)
        img.save(f"ombrelStyle/{name}.png")
    # Collapse toggle: a bar when off, a plus when on.
    off = Image(16, 16)
    off.rect(4, 7, 11, 8, INK)
    off.save("ombrelStyle/showhide_off.png")
    on = Image(16, 16)
    on.rect(4, 7, 11, 8, INK)
    on.rect(7, 4, 8, 11, INK)
    on.save("ombrelStyle/showhide_on.png")


def logo():
    img = Image(50, 50, (200, 120, 40))
    for y in range(50):
        for x in range(50):
            r2 = (x - 24.5) ** 2 + (y - 24.5) ** 2
            if 12 ** 2 <= r2 <= 18 ** 2:
                img.set(x, y, (245, 245, 245))
    img.rect(31, 31, 40, 34, (245, 245, 245))
    img.save("ombrelStyle/logo.png")


if __name__ == "__main__":
    timecode_images()
    dialog_icons()
    arrows()
    chrome()
    logo()
