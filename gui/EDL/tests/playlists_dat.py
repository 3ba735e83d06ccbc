#!/usr/bin/env python3
"""Independent reader and rewriter of Playlists.dat, written from the byte
layout alone: big-endian; int 4 bytes, uint32 4, bool 1; a text is a 32-bit
byte count (0xffffffff: null) then UTF-16BE; a byte array a 32-bit count
then the bytes. The colour records inside come from records.py (the
template tests' codec).

  playlists_dat.py read FILE               -> JSON of the whole store
  playlists_dat.py rewrite IN OUT VERSION  -> the same store written with the
                                              version text and the colour
                                              records in that version's form
  playlists_dat.py mutate IN DIR COUNT SEED -> COUNT damaged copies in DIR

read fails when bytes are missing or left over.
"""
import json
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "ParameterSetting", "tests", "templates"))
import records  # noqa: E402


class Reader(records.In):
    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def blob(self):
        n = self.u32()
        return b"" if n == 0xFFFFFFFF else self.take(n)

    def end(self):
        if self.pos != len(self.data):
            raise ValueError("%d bytes left over" % (len(self.data) - self.pos))


def record(src, layout, version):
    """One colour record read from the running position (records.decode
    reads a whole buffer)."""
    rest = src.data[src.pos:]
    probe = records.In(rest)
    out = {}
    for name, kind, since in layout:
        if version < since:
            continue
        if kind == "f":
            out[name] = probe.flag()
        elif kind == "i":
            out[name] = probe.int32()
        elif kind == "r":
            out[name] = probe.real()
        elif kind == "t":
            out[name] = probe.text()
        elif kind == "table":
            out[name] = [probe.real() for _ in range(1024)]
        elif kind.startswith("r"):
            out[name] = [probe.real() for _ in range(int(kind[1:]))]
        elif kind == "knots":
            lists = []
            for _ in range(4):
                count = probe.int32()
                lists.append([[probe.real(), probe.real()] for _ in range(count)])
            out[name] = lists
    src.pos += probe.pos
    return out


EDL = ["fileName", "reelName", "track", "edit", "speed", "transition", "srcIn", "srcOut"]


def read(data):
    top = Reader(data)
    version_text = top.text()
    clip_block = top.blob()
    data_block = top.blob()
    top.end()
    version = float(version_text) if version_text.replace(".", "", 1).isdigit() else 0.0
    clips = Reader(clip_block)
    table = [[clips.int32(), clips.text()] for _ in range(clips.int32())]
    clips.end()
    d = Reader(data_block)
    store = {"version": version_text, "clips": table}
    folder_count = d.int32()
    store["lastFolderId"] = d.text()
    store["folders"] = [{"id": d.text(), "parentId": d.text(), "name": d.text()} for _ in range(folder_count)]
    playlist_count = d.int32()
    store["lastId"] = d.int32()
    store["playlists"] = []
    for _ in range(playlist_count):
        pl = {k: d.text() for k in ["id", "parentId", "name", "recIn", "orgEdlFileName"]}
        pl["fps"] = d.int32()
        pl["items"] = []
        for _ in range(d.int32()):
            item = {"clip": d.int32(), "in": d.text(), "out": d.text()}
            item["edl"] = [d.text() for _ in EDL]
            item["frameMode"] = d.int32()
            item["flip"] = d.int32()
            item["anamorphic"] = d.u32()
            item["haveParam"] = d.flag()
            if item["haveParam"]:
                item["color"] = record(d, records.COLOR, version)
                item["cinema"] = record(d, records.CINEMA, version)
            pl["items"].append(item)
        store["playlists"].append(pl)
    d.end()
    return store



def write(store, version_text):
    version = float(version_text)
    clips = records.Out()
    clips.int32(len(store["clips"]))
    for number, path in store["clips"]:
        clips.int32(number)
        clips.text(path)
    d = records.Out()
    d.int32(len(store["folders"]))
    d.text(store["lastFolderId"])
    for f in store["folders"]:
        for k in ["id", "parentId", "name"]:
            d.text(f[k])
    d.int32(len(store["playlists"]))
    d.int32(store["lastId"])
    for pl in store["playlists"]:
        for k in ["id", "parentId", "name", "recIn", "orgEdlFileName"]:
            d.text(pl[k])
        d.int32(pl["fps"])
        d.int32(len(pl["items"]))
        for item in pl["items"]:
            d.int32(item["clip"])
            d.text(item["in"])
            d.text(item["out"])
            for t in item["edl"]:
                d.text(t)
            d.int32(item["frameMode"])
            d.int32(item["flip"])
            d.parts.append(struct.pack(">I", item["anamorphic"]))
            d.flag(item["haveParam"])
            if item["haveParam"]:
                d.parts.append(records.encode(records.COLOR, version, item["color"]))
                d.parts.append(records.encode(records.CINEMA, version, item["cinema"]))
    top = records.Out()
    top.text(version_text)
    for block in (clips.bytes(), d.bytes()):
        top.parts.append(struct.pack(">I", len(block)) + block)
    return top.bytes()


def mutate(data, rng):
    data = bytearray(data)
    kind = rng.randrange(4)
    if kind == 0:  # flip bytes
        for _ in range(rng.randint(1, 8)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    elif kind == 1:  # truncate
        data = data[:rng.randrange(len(data))]
    elif kind == 2:  # an absurd 32-bit value (count or length) at a random place
        at = rng.randrange(len(data) - 4)
        data[at:at + 4] = struct.pack(">I", rng.choice([0x7FFFFFFF, 0xFFFFFFFE, 0x80000000, 0x00FFFFFF]))
    else:  # drop a slice
        at = rng.randrange(len(data))
        del data[at:at + rng.randint(1, 64)]
    return bytes(data)


def main():
    command = sys.argv[1]
    if command == "read":
        with open(sys.argv[2], "rb") as f:
            json.dump(read(f.read()), sys.stdout)
    elif command == "rewrite":
        with open(sys.argv[2], "rb") as f:
            store = read(f.read())
        with open(sys.argv[3], "wb") as f:
            f.write(write(store, sys.argv[4]))
    elif command == "mutate":
        with open(sys.argv[2], "rb") as f:
            data = f.read()
        rng = random.Random(int(sys.argv[5]))
        for i in range(int(sys.argv[4])):
            with open(os.path.join(sys.argv[3], "m%04d.dat" % i), "wb") as f:
                f.write(mutate(data, rng))


if __name__ == "__main__":
    main()
