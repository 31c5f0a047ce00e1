#!/usr/bin/env python3
"""Writes a random one-bit bitmap of the given size: make_bitmap.py W H OUT."""
import os
import struct
import sys

w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
stride = (w + 31) // 32 * 4
pixels = os.urandom(stride * h)
header = struct.pack("<2sIHHI", b"BM", 62 + len(pixels), 0, 0, 62)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
with open(out, "wb") as f:
    f.write(header + info + b"\0\0\0\0\xff\xff\xff\0" + pixels)
