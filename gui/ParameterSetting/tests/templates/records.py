#!/usr/bin/env python3
"""Independent codec of the two colour records in the playlist data stream.

Written from the byte layout alone (big-endian; a flag is one byte, an
integer four, every real, single or double precision, eight; a text is a
32-bit byte count, 0xffffffff for a null text, then UTF-16BE; a point two
reals). Used by the template tests as their oracle:

  records.py decode cinema|color VERSION < bytes   -> JSON of the members
  records.py encode cinema|color VERSION < JSON    -> bytes

decode fails when bytes are left over or missing; its JSON also names the
offsets of the knot counts ("_offsets").
"""
import json
import struct
import sys


class In:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("record runs past the end at %d" % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def flag(self):
        return self.take(1)[0] != 0

    def int32(self):
        return struct.unpack(">i", self.take(4))[0]

    def real(self):
        return struct.unpack(">d", self.take(8))[0]

    def text(self):
        n = struct.unpack(">I", self.take(4))[0]
        if n == 0xFFFFFFFF:
            return ""
        if n % 2:
            raise ValueError("odd text length")
        return self.take(n).decode("utf-16-be")


class Out:
    def __init__(self):
        self.parts = []

    def flag(self, v):
        self.parts.append(struct.pack(">B", 1 if v else 0))

    def int32(self, v):
        self.parts.append(struct.pack(">i", v))

    def real(self, v):
        self.parts.append(struct.pack(">d", v))

    def text(self, v):
        raw = v.encode("utf-16-be")
        self.parts.append(struct.pack(">I", len(raw)) + raw)

    def bytes(self):
        return b"".join(self.parts)


# (name, kind, first version that carries it); kinds: f flag, i int32, r real,
# t text, and the composite kinds handled below.
CINEMA = [
    ("checkInput", "f", 0), ("materialColorSelection", "t", 0), ("inputDataRange", "f", 0),
    ("inputInvOotf", "t", 0), ("exposure", "i", 0), ("metaExposure", "i", 0), ("kelvin", "i", 0),
    ("metaKelvin", "i", 0), ("tint", "i", 0), ("metaTint", "i", 0),
    ("vpCheck", "f", 5.0), ("vpMetaCheck", "f", 5.1), ("metaVpCheck", "f", 5.0), ("vpKelvin", "i", 5.0),
    ("metaVpKelvin", "i", 5.0), ("vpBlend", "i", 5.0), ("metaVpBlend", "i", 5.0),
    ("sharpness", "i", 0), ("wbColorSpace", "t", 0), ("linearGain", "r3", 0),
    ("editCheck", "f", 0), ("toneCurve", "t", 0), ("lutColor", "t", 0), ("workSpace", "t", 0),
    ("profile", "t", 0), ("editChannel", "i", 0), ("edit", "table", 0), ("knots", "knots", 0),
    ("cdlCheck", "f", 0), ("contrast", "r", 0), ("brightness", "r", 0), ("slope", "r3", 0),
    ("offset", "r3", 0), ("power", "r3", 0), ("saturation", "r", 0),
    ("viewerCheck", "f", 0), ("monitorLut", "t", 0), ("acesOdt", "t", 0), ("acesLmt", "t", 0),
    ("hdrEotf", "t", 0), ("hdrOotf", "t", 0),
]

COLOR = [
    ("input_color", "i", 0), ("input_gamma", "i", 0), ("input_range", "i", 0), ("input_invootf", "i", 0),
    ("ict_gain_enable", "f", 0), ("ict_gain0", "r", 0), ("ict_gain1", "r", 0), ("ict_gain2", "r", 0),
    ("ict_wb_enable", "f", 0), ("ict_wb_camtype", "i", 0), ("ict_kelvin_from", "i", 0),
    ("ict_kelvin_to", "i", 0), ("ict_tint_from", "i", 0), ("ict_tint_to", "i", 0),
    ("ict_vp_enable", "f", 5.0), ("ict_vp_kelvin", "i", 5.0), ("ict_vp_blend", "r", 5.0),
    ("ict_vp_meta_kelvin", "i", 5.1), ("ict_vp_meta_blend", "r", 5.1),
    ("ict_sharpness", "i", 0), ("ict_color", "i", 0), ("ict_lut_enable", "f", 0), ("ict_lut_name", "t", 0),
    ("ict_lut_data_enable", "f", 0), ("ict_lut_data", "table", 0), ("cdl_enable", "f", 0),
    ("asc_cdl", "r10", 0), ("oct_lut_enable", "f", 0), ("oct_lut_name", "t", 0), ("hdr_enable", "f", 0),
    ("hdr_in_name", "t", 0), ("hdr_yinv_name", "t", 0), ("hdr_out_name", "t", 0),
]


def decode(layout, version, data):
    src = In(data)
    out = {"_offsets": {}}
    for name, kind, since in layout:
        if version < since:
            continue
        if kind == "f":
            out[name] = src.flag()
        elif kind == "i":
            out[name] = src.int32()
        elif kind == "r":
            out[name] = src.real()
        elif kind == "t":
            out[name] = src.text()
        elif kind.startswith("r") and kind[1:].isdigit():
            out[name] = [src.real() for _ in range(int(kind[1:]))]
        elif kind == "table":
            start = src.pos
            out[name] = [src.real() for _ in range(1024)]
            out["_offsets"][name + "Bytes"] = src.pos - start
        elif kind == "knots":
            lists = []
            for channel in range(4):
                out["_offsets"]["knots%d" % channel] = src.pos
                count = src.int32()
                if count < 0:
                    raise ValueError("negative knot count")
                lists.append([[src.real(), src.real()] for _ in range(count)])
            out[name] = lists
    if src.pos != len(data):
        raise ValueError("%d bytes left over" % (len(data) - src.pos))
    return out


def encode(layout, version, values):
    dst = Out()
    for name, kind, since in layout:
        if version < since:
            continue
        v = values[name]
        if kind == "f":
            dst.flag(v)
        elif kind == "i":
            dst.int32(v)
        elif kind == "r":
            dst.real(v)
        elif kind == "t":
            dst.text(v)
        elif kind.startswith("r") or kind == "table":
            for x in v:
                dst.real(x)
        elif kind == "knots":
            for channel in v:
                dst.int32(len(channel))
                for x, y in channel:
                    dst.real(x)
                    dst.real(y)
    return dst.bytes()


def main():
    command, record, version = sys.argv[1], sys.argv[2], float(sys.argv[3])
    layout = CINEMA if record == "cinema" else COLOR
    if command == "decode":
        json.dump(decode(layout, version, sys.stdin.buffer.read()), sys.stdout)
    else:
        sys.stdout.buffer.write(encode(layout, version, json.load(sys.stdin)))


if __name__ == "__main__":
    main()
