#!/usr/bin/env python3
"""Reads an exported CMX3600 list on its own and checks its event lines:
usage: edl_columns.py FILE NUMBER_WIDTH REEL_MAX RATE

Every event line must start with a decimal event number of exactly
NUMBER_WIDTH digits, carry a reel of at most REEL_MAX characters, a track,
an edit and (for a dissolve or wipe) a 3-digit duration, then four
timecodes hh:mm:ss:ff (";" or "," before the frames for drop frame) whose
frames are below RATE. Prints one JSON array per event:
[number, reel, track, edit, duration, src in, src out, rec in, rec out,
 from clip name], with the zero-length outgoing event of a transition left
out as the list's readers do."""
import json
import re
import sys

TC = re.compile(r"^(\d\d):([0-5]\d):([0-5]\d)[:;,.](\d\d)$")


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main():
    path, width, reel_max, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").splitlines()
    if not lines or not lines[0].startswith("TITLE: "):
        fail("no TITLE line")
    events = []
    for line in lines[1:]:
        tokens = line.split()
        if not tokens or tokens[0] in ("FCM:", "M2") or tokens[0].startswith("*"):
            if tokens and tokens[0] == "*" and len(tokens) >= 5 and tokens[1:4] == ["FROM", "CLIP", "NAME:"]:
                if events:
                    events[-1][9] = line.split("NAME:", 1)[1].strip()
            continue
        number = tokens[0]
        if not number.isdigit() or len(number) != width:
            fail("event number %r is not %d digits" % (number, width))
        reel = tokens[1]
        if len(reel) > reel_max:
            fail("reel %r is longer than %d" % (reel, reel_max))
        rest = tokens[4:]
        duration = ""
        if len(rest) == 5:
            duration = rest.pop(0)
            if not re.fullmatch(r"\d{3}", duration):
                fail("duration %r is not 3 digits" % duration)
        if len(rest) != 4:
            fail("event %s does not hold four timecodes: %r" % (number, line))
        for t in rest:
            m = TC.match(t)
            if not m:
                fail("%r is not a timecode" % t)
            if int(m.group(4)) >= rate:
                fail("%r has frames at or above %d" % (t, rate))
        event = [number, reel, tokens[2], tokens[3], duration] + rest + [""]
        # The outgoing half of a transition: zero length, same number as the next.
        if events and events[-1][0] == number and events[-1][5] == events[-1][6]:
            events.pop()
        events.append(event)
    print(json.dumps(events))


if __name__ == "__main__":
    main()
