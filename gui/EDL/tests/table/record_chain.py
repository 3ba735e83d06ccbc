#!/usr/bin/env python3
"""Independent reckoner of EDL record timecodes.

Input lines (stdin): "<record start>" first, then one line per event:
"<frame mode hex> <source in> <source out> <speed or ->".
Output: "<record in> <record out>" per event, each record in being the
previous record out; an event with a speed lasts the shortest record length
whose source frames at that speed reach the event's. Drop-frame counting (29.97 and 59.94) follows the
SMPTE 12M rule; timecodes wrap at 24 hours.
"""
import sys
from fractions import Fraction

# mode -> (frames per nominal second, frames dropped per minute, rate used
# for speed changes)
MODES = {
    0x18: (24, 0, 24),
    0x40000018: (24, 0, 24),
    0x40000019: (25, 0, 25),
    0x1E: (30, 0, 30),
    0x4000001E: (30, 0, 30),
    0x8000001E: (30, 2, 30),
    0xC000001E: (30, 2, 30),
    0x30: (48, 0, 48),
    0x40000032: (50, 0, 50),
    0x3C: (60, 0, 60),
    0x8000003C: (60, 4, 60),
    0x4000003C: (60, 0, 24),
    0xC000003C: (60, 4, 24),
}


def to_frames(text, fps, drop):
    parts = text.replace(".", ":").replace(";", ":").split(":")
    hh, mm, ss, ff = (int(p) for p in parts)
    minutes = 60 * hh + mm
    return (3600 * hh + 60 * mm + ss) * fps + ff - drop * (minutes - minutes // 10)


def day(fps, drop):
    return 24 * 3600 * fps - drop * (24 * 60 - 24 * 6)


def to_text(frames, fps, drop):
    frames %= day(fps, drop)
    if drop:
        per10 = fps * 600 - drop * 9
        per1 = fps * 60 - drop
        tens, rest = divmod(frames, per10)
        frames += drop * 9 * tens
        if rest > drop:
            frames += drop * ((rest - drop) // per1)
    ff = frames % fps
    ss = frames // fps % 60
    mm = frames // (fps * 60) % 60
    hh = frames // (fps * 3600) % 24
    sep = "." if drop else ":"
    return "%02d:%02d%s%02d:%02d" % (hh, mm, sep, ss, ff)


def main():
    lines = [l.split() for l in sys.stdin.read().splitlines() if l.strip()]
    rec_in_text = lines[0][0]
    for mode_hex, src_in, src_out, speed in lines[1:]:
        fps, drop, rate = MODES[int(mode_hex, 16)]
        rec_in = to_frames(rec_in_text, fps, drop)
        length = (to_frames(src_out, fps, drop) - to_frames(src_in, fps, drop)) % day(fps, drop)
        if speed != "-" and float(speed) != 0:
            # The shortest record length r whose source frames at the speed,
            # floor(r * |speed| / rate), reach the event's: the inverse of
            # the EDL reader's source out.
            s = abs(Fraction(speed))
            length = max(0, -((-length * rate) // s))
        rec_out_text = to_text(rec_in + length, fps, drop)
        print(rec_in_text, rec_out_text)
        rec_in_text = rec_out_text


main()
