#!/usr/bin/env python3
"""Writes small camera gamma files (.ce2) for the import tests and the
fuzzer's seeds: little-endian, laid out field by field with struct.

    ce2_fixtures.py <folder>
"""
import os
import struct
import sys

POINTS = ([-10.0, 20.0, 800.0], [-2.0, 40.0, 109.0])


def record(version, name, kind=0, klass=0, points=POINTS, name_len=None, block=b"", point_count=None,
           further=3, params=(109.0, 40.0, 3.0, 5.0, 800.0), base=1, smoothing=2, block_len=None):
    fixed = 560 if version > 2.0 else 368
    r = bytearray(fixed)
    r[0:4] = bytes([1, 0, 1, 0])
    raw = name.encode("utf-8")
    struct.pack_into("<i", r, 24, len(raw) if name_len is None else name_len)
    struct.pack_into("<i", r, 28, 4)
    struct.pack_into("<i", r, 32, klass)
    struct.pack_into("<iii", r, 56, kind, smoothing, base)
    r[240:240 + min(len(raw), 32)] = raw[:32]
    r[272:276] = b"note"
    struct.pack_into("<5d", r, 304, *params)
    out = bytes(r)
    out += struct.pack("<i", len(block) if block_len is None else block_len) + block
    xs, ys = points
    n = len(xs) if point_count is None else point_count
    out += struct.pack("<i", n) + struct.pack("<%dd" % len(xs), *xs) + struct.pack("<%dd" % len(ys), *ys)
    for _ in range(further):
        out += struct.pack("<i", 0)
    return out


def ce2(version, records, table=None, count=None, trailing=None, tail=32, table_written=None):
    start = 272 if version > 2.0 else 168
    head = bytearray(start)
    struct.pack_into("<d", head, 40, version)
    out = bytes(head)
    if version > 3.0:
        entries = table if table is not None else 0
        written = max(entries, 0) if table_written is None else table_written
        out += struct.pack("<i", entries) + bytes(20 * written)
    out += bytes(448)
    out += struct.pack("<i", len(records) if count is None else count)
    for r in records:
        out += r
    if trailing is None:
        out += struct.pack("<i", 1) + bytes(392) + struct.pack("<i", 3) + b"abc"
    else:
        out += trailing
    out += bytes(tail)
    return out


def files():
    f = {}
    f["v20_custom.ce2"] = ce2(2.0, [record(2.0, "Dusk")])
    f["v20_long.ce2"] = ce2(2.0, [record(2.0, "CameraCurve")])
    f["v25_kinds.ce2"] = ce2(2.5, [record(2.5, "Mx", kind=7), record(2.5, "Pw", kind=4),
                                   record(2.5, "Lg", kind=5), record(2.5, "Un", kind=1)])
    f["v35_table.ce2"] = ce2(3.5, [record(3.5, "Tb", kind=7)], table=3)
    f["class8.ce2"] = ce2(2.0, [record(2.0, "Skip", klass=8), record(2.0, "Keep")])
    f["same_name.ce2"] = ce2(2.0, [record(2.0, "Twin"), record(2.0, "Twin")])
    whole = ce2(2.0, [record(2.0, "One"), record(2.0, "Two"), record(2.0, "Three")])
    third = 168 + 448 + 4 + 2 * len(record(2.0, "One"))
    f["cut_third.ce2"] = whole[:third + 200]
    # Hostile tables.
    f["huge_n.ce2"] = ce2(3.5, [record(3.5, "N", kind=7)], table=0x7FFFFFFF, table_written=0)
    f["huge_c.ce2"] = ce2(2.0, [record(2.0, "C")], count=0x7FFFFFFF)
    f["huge_b.ce2"] = ce2(2.0, [record(2.0, "B", block_len=0x7FFFFFFF)])
    f["huge_p.ce2"] = ce2(2.0, [record(2.0, "P", point_count=0x7FFFFFFF)])
    f["name_1000.ce2"] = ce2(2.0, [record(2.0, "Wide", name_len=1000)])
    f["name_minus5.ce2"] = ce2(2.0, [record(2.0, "Neg", name_len=-5)])
    f["huge_t.ce2"] = ce2(2.0, [record(2.0, "T")], trailing=struct.pack("<i", 0x7FFFFFFF))
    f["empty.ce2"] = b""
    f["short.ce2"] = bytes(47)
    return f


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in files().items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
