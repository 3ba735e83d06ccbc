#!/usr/bin/python3
"""Expected scope data of a small frame, computed with numpy.

usage: scope_oracle.py FRAME WIDTH HEIGHT STEP OUT [TARGET MODE]
FRAME holds WIDTH x HEIGHT pixels as little-endian 32-bit 0xAARRGGBB words,
row by row. OUT receives, as little-endian int32: the WIDTH x 1024 column
counters, the 768 histogram counters and the 512 x 512 YUV plane.

Each of the eight stripes (stripe k from column k * (WIDTH // 8), the last
one up to WIDTH) is sampled every STEP rows and columns from its first
column; a sampled pixel adds STEP to the counters of the STEP columns from
its own that lie inside its stripe, and STEP * STEP to one plane cell.

With TARGET (9 float32 of the RGB-to-XYZ matrix, then the 256 float32 of the
linearisation table) the plane is the xy (MODE 1) or u'v' (MODE 2) plane:
only pixels with Z > 0.01 count.
"""
import sys

import numpy as np


def main():
    path, width, height, step, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    mode = 0
    if len(sys.argv) > 7:
        target = np.fromfile(sys.argv[6], dtype="<f4")
        matrix, lut, mode = target[:9], target[9:265], int(sys.argv[7])
    img = np.fromfile(path, dtype="<u4").reshape(height, width)
    red = ((img >> 16) & 255).astype(np.int64)
    green = ((img >> 8) & 255).astype(np.int64)
    blue = (img & 255).astype(np.int64)
    luma = (0.2126 * red + 0.7152 * green + 0.0722 * blue).astype(np.float32).astype(np.int64)
    columns = np.zeros((width, 1024), dtype=np.int64)
    plane = np.zeros((512, 512), dtype=np.int64)
    rows = np.arange(0, height, step)
    f = np.float32
    base = width // 8
    for k in range(8):
        x0 = k * base
        end = width if k == 7 else x0 + base
        for x in range(x0, end, step):
            r, g, b, lu = red[rows, x], green[rows, x], blue[rows, x], luma[rows, x]
            counts = np.concatenate([np.bincount(r, minlength=256), np.bincount(g, minlength=256),
                                     np.bincount(b, minlength=256), np.bincount(lu, minlength=256)])
            for c in range(x, min(x + step, end)):
                columns[c] += step * counts
            if mode == 0:
                rf, gf, bf = r.astype(np.float32), g.astype(np.float32), b.astype(np.float32)
                y = f(0.299) * rf + f(0.587) * gf + f(0.114) * bf
                row = (bf - y) / f(2.03) / f(0.752) + f(256) + f(x % 2) - f(0.5)
                col = (rf - y) / f(1.14) / f(0.752) + f(256) + f(x % 3) - f(0.1)
            else:
                lr, lg, lb = lut[r], lut[g], lut[b]
                cx = matrix[0] * lr + matrix[1] * lg + matrix[2] * lb
                cy = matrix[3] * lr + matrix[4] * lg + matrix[5] * lb
                cz = matrix[6] * lr + matrix[7] * lg + matrix[8] * lb
                keep = cz > f(0.01)
                cx, cy, cz = cx[keep], cy[keep], cz[keep]
                if mode == 1:
                    s = cx + cy + cz
                    row = (cx / s) / f(0.8) * f(512)
                    col = (cy / s) / f(0.9) * f(512)
                else:
                    d = cx + f(15) * cy + f(3) * cz
                    row = (f(4) * cx / d) / f(0.7) * f(512)
                    col = (f(9) * cy / d) / f(0.6) * f(512)
            row = np.clip(np.nan_to_num(np.trunc(row), nan=0.0), 0, 511).astype(np.int64)
            col = np.clip(np.nan_to_num(np.trunc(col), nan=0.0), 0, 511).astype(np.int64)
            np.add.at(plane, (row, col), step * step)
    histogram = columns[:, :768].sum(axis=0)
    np.concatenate([columns.ravel(), histogram, plane.ravel()]).astype("<i4").tofile(out)


if __name__ == "__main__":
    main()
