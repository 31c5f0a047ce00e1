"""The one-bit Windows bitmap file that the tests and the benchmarks write:
a 40-byte info header, a black-first colour table, then the stored rows."""
import struct


def mono_bmp(width, height, pixels, top_down=False):
    """The file of a width x height picture whose stored rows are `pixels`,
    stored row 0 first (the bottom row unless top_down)."""
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, 1, 0, len(pixels),
                       2835, 2835, 2, 2)
    head = struct.pack("<2sIHHI", b"BM", 62 + len(pixels), 0, 0, 62)
    return head + info + b"\0\0\0\0\xff\xff\xff\0" + pixels
