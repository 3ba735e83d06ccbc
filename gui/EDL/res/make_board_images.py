#!/usr/bin/env python3
"""Draws the playlist tree's icons (the root's bin and the playlist's strip
of frames) as small PNG files beside this script, with the common widgets'
PNG writer. Run it again after changing a drawing; the PNGs are kept in the
repository."""
import os
import sys

sys.dont_write_bytecode = True

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CommonUi", "res"))
from make_images import Image  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ICON = "K90_image/icon/"


def save(img, rel):
    img.save(os.path.join(HERE, rel))


def bin_icon():
    # An open box 16 x 16: walls and floor, a lighter rim.
    img = Image(16, 16)
    wall = (150, 150, 160)
    img.rect(2, 5, 13, 14, wall)
    img.rect(4, 7, 11, 12, (60, 60, 70))
    img.rect(1, 3, 14, 4, (200, 200, 210))
    save(img, ICON + "Bin.png")


def playlist_icon():
    # A strip of three frames 16 x 16 with sprocket holes.
    img = Image(16, 16)
    strip = (90, 140, 200)
    img.rect(0, 2, 15, 13, strip)
    for x in range(1, 16, 3):
        img.set(x, 3, None)
        img.set(x, 12, None)
    for x0 in (1, 6, 11):
        img.rect(x0, 5, x0 + 3, 10, (220, 230, 240))
    save(img, ICON + "Playlist.png")


if __name__ == "__main__":
    bin_icon()
    playlist_icon()
