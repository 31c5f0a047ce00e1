#!/usr/bin/env python3
"""Writes the decoders' seeds that no fixture covers into fuzz/decode-corpus:
PNG chunks that are skipped or warn (text, a profile, repeated
transparency), OS/2 bitmaps' own compressions, a lossy WebP with
transparency and GIF and run-length frames of zeros, from the definitions in
tests/img2screen/bombs.py. Usage: make_decode_seeds.py (needs Pillow).
"""
import io
import os
import struct
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "img2screen"))
import bombs  # noqa: E402
from PIL import Image  # noqa: E402

chunk = bombs.png_chunk
chunks = (chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"\0" * 4000)) + chunk(b"tEXt", b"Title\0logo") +
          chunk(b"iCCP", b"x\0\0" + zlib.compress(struct.pack(">I", 300) + bytes(196))) + chunk(b"gAMA", bytes(4)) +
          chunk(b"tRNS", b"\0\7") * 8)
webp = io.BytesIO()
Image.new("RGBA", (16, 16), (255, 255, 255, 128)).save(webp, "WEBP", lossless=False)
seeds = {"png-chunks.png": bombs.small_png(chunks),
         "bmp-os2-rle24.bmp": bombs.os2_bmp(24, 4),
         "bmp-os2-huffman.bmp": bombs.os2_bmp(1, 3),
         "bmp-rle8-runs.bmp": bombs.rle8_bmp(64, 64, b"\1\5\0\0" * 64 + b"\0\1"),
         "gif-zeros.gif": bombs.gif_of_zeros(300, 200),
         "webp-lossy-alpha.webp": webp.getvalue()}
for name, data in seeds.items():
    open(os.path.join(here, "decode-corpus", name), "wb").write(data)
