#!/usr/bin/env python3
"""Draws the timeline's resource images (mark, handle-tick and poster-frame
labels; the track's chunk separator, gap and EDL handle images) as small PNG
files beside this script, with the common widgets' PNG writer. Every pixel
is fully opaque, in a colour of its own per image, so a grab of the track
shows which image covers a column. Run it again after changing a drawing;
the PNGs are kept in the repository."""
import os
import sys

sys.dont_write_bytecode = True

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CommonUi", "res"))
from make_images import Image  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

ICON = "K90_image/icon/"
TRACK = "K90_image/png/slider/horizontal/other/"

# Colours of the track images, which the timeline tests look for.
GAP = (150, 40, 40)
SEPARATOR = (240, 240, 240)
LEFT_HORIZONTAL = (60, 200, 60)
LEFT_VERTICAL = (30, 130, 30)
RIGHT_HORIZONTAL = (60, 120, 230)
RIGHT_VERTICAL = (30, 60, 160)


def mark(name, pointing_right):
    # A flag 10 x 20: a stem on the side of the mark and a triangle.
    img = Image(10, 20, (40, 40, 40))
    stem = 9 if pointing_right else 0
    img.rect(stem, 0, stem, 19, (250, 200, 40))
    for y in range(0, 10):
        half = 10 - abs(y - 5) * 2
        for x in range(max(0, half)):
            img.set(9 - x if pointing_right else x, y, (250, 200, 40))
    save(img, ICON + name)


def save(img, rel):
    # The writer saves beside its own script; the images belong beside this one.
    img.save(os.path.join(HERE, rel))


def solid(rel, w, h, colour):
    save(Image(w, h, colour), rel)


def main():
    mark("Icon_Timeline_InPoint.png", True)
    mark("Icon_Timeline_OutPoint.png", False)
    frame = Image(6, 14, (40, 40, 40))
    frame.rect(1, 0, 4, 5, (250, 120, 40))
    save(frame, ICON + "Icon_Timeline_FramePoint.png")
    solid(ICON + "EDL_Handle_Left_Up.png", 1, 2, LEFT_VERTICAL)
    solid(ICON + "EDL_Handle_Right_Up.png", 1, 2, RIGHT_VERTICAL)
    solid(TRACK + "Chunk_SeekBar_gap.png", 1, 6, GAP)
    solid(TRACK + "Chunk_SeekBar_Separator.png", 3, 6, SEPARATOR)
    solid(TRACK + "EDL_Handle_Left_Horizontal.png", 1, 3, LEFT_HORIZONTAL)
    solid(TRACK + "EDL_Handle_Left_Vertical.png", 1, 8, LEFT_VERTICAL)
    solid(TRACK + "EDL_Handle_Right_Horizontal.png", 1, 3, RIGHT_HORIZONTAL)
    solid(TRACK + "EDL_Handle_Right_Vertical.png", 1, 8, RIGHT_VERTICAL)


if __name__ == "__main__":
    main()
