"""Rewrites the mvhd and tkhd boxes of an MP4 (moov after mdat) as version 1: 64-bit times and durations."""
import struct
import sys

CONTAINERS = {b"moov", b"trak"}


def boxes(data, start, end):
    position = start
    while position + 8 <= end:
        size, kind = struct.unpack(">I4s", data[position:position + 8])
        if size < 8 or position + size > end:
            raise SystemExit("unexpected box layout")
        yield kind, data[position:position + size]
        position += size


def rewrite(kind, box):
    if kind in CONTAINERS:
        body = b"".join(rewrite(k, b) for k, b in boxes(box, 8, len(box)))
        return struct.pack(">I4s", len(body) + 8, kind) + body
    if kind == b"mvhd" and box[8] == 0:
        created, modified, scale, duration = struct.unpack(">IIII", box[12:28])
        body = struct.pack(">B3sQQIQ", 1, box[9:12], created, modified, scale, duration) + box[28:]
        return struct.pack(">I4s", len(body) + 8, kind) + body
    if kind == b"tkhd" and box[8] == 0:
        created, modified, track, reserved, duration = struct.unpack(">IIIII", box[12:32])
        body = struct.pack(">B3sQQIIQ", 1, box[9:12], created, modified, track, reserved, duration) + box[32:]
        return struct.pack(">I4s", len(body) + 8, kind) + body
    return box


data = open(sys.argv[1], "rb").read()
top = list(boxes(data, 0, len(data)))
kinds = [k for k, _ in top]
if kinds.index(b"moov") < kinds.index(b"mdat"):
    raise SystemExit("moov must follow mdat (chunk offsets stay valid)")
open(sys.argv[2], "wb").write(b"".join(rewrite(k, b) for k, b in top))
