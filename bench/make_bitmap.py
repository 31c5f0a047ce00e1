#!/usr/bin/env python3
"""Writes a random one-bit bitmap of the given size: make_bitmap.py W H OUT."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from mono_bmp import mono_bmp  # noqa: E402

w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
stride = (w + 31) // 32 * 4
with open(out, "wb") as f:
    f.write(mono_bmp(w, h, os.urandom(stride * h)))
