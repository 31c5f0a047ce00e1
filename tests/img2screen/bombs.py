"""Hostile pictures for img2screen's tests, made here from their
definitions (zlib and struct alone), so that none of megabytes is kept in
the tree: pictures of zeros whose work dwarfs their size, a PNG whose text
chunks inflate a thousandfold, chunks that draw a warning each.
"""
import struct
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_ihdr(width, height, depth, colour, interlaced=False):
    return png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlaced else 0))


def adler32_combine(a1, a2, len2):
    """zlib's adler32_combine: the checksum of A then B from theirs."""
    base = 65521
    rem = len2 % base
    sum1 = (a1 & 0xFFFF) + (a2 & 0xFFFF) + base - 1
    sum2 = (rem * (a1 & 0xFFFF)) % base + (a1 >> 16) + (a2 >> 16) + base - rem
    return (sum1 % base) | ((sum2 % base) << 16)


def zlib_of_repeats(block, count):
    """zlib's stream of `block` repeated `count` times, the block deflated
    once: after a full flush deflate starts afresh, so every later block's
    deflate is the same bytes."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    once = c.compress(block) + c.flush(zlib.Z_FULL_FLUSH)
    adler, part, size, n = 1, zlib.adler32(block), len(block), count
    while n:  # the checksum by doubling
        if n & 1:
            adler = adler32_combine(adler, part, size)
        part, size, n = adler32_combine(part, part, size), size * 2, n >> 1
    end = zlib.compressobj(9, zlib.DEFLATED, -15).flush(zlib.Z_FINISH)
    return b"\x78\xda" + once * count + end + struct.pack(">I", adler)


def grey1_png_of_zeros(width, height):
    """A one-bit grey PNG of zeros (black), its rows deflated in blocks."""
    line = b"\0" * (1 + (width + 7) // 8)
    per = 1
    while per * 2 <= height and len(line) * per * 2 <= 1 << 20 and height % (per * 2) == 0:
        per *= 2
    data = zlib_of_repeats(line * per, height // per)
    return PNG_SIGNATURE + png_ihdr(width, height, 1, 0) + png_chunk(b"IDAT", data) + png_chunk(b"IEND", b"")


def small_png(chunks_before_data=b"", width=16, height=16):
    """A 16 x 16 grey picture, half black, with chunks before its data."""
    rows = b"".join(b"\0" + bytes([0 if x < width // 2 else 255 for x in range(width)]) for _ in range(height))
    return (PNG_SIGNATURE + png_ihdr(width, height, 8, 0) + chunks_before_data +
            png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))


def ztxt_bomb(count=1000, inflated=7900000):
    """`count` zTXt chunks, each of some 7.7 KB inflating to `inflated`
    bytes, before a 16 x 16 picture."""
    chunk = png_chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"\0" * inflated, 9))
    return small_png(chunk * count)


def lzw_run(left, code_size):
    """The codes after a clear code for up to `left` zeros, as giflib's
    encoder writes them: each code but the last covers the longest string
    in the table, one longer than the one before, and a clear code follows
    when the table is full. (bits as an integer, their count, the zeros
    covered, whether it ended the data.)"""
    clear, eoi = 1 << code_size, (1 << code_size) + 1
    acc = bits = 0
    width = code_size + 1
    running = eoi + 1
    most = 1 << width

    def put(code):
        nonlocal acc, bits, width, most
        acc |= code << bits
        bits += width
        if running >= most and code <= 4095:
            width += 1
            most = 1 << width

    done, length = 0, 1  # the longest string of zeros in the table
    while True:
        if left - done <= length:
            n = left - done
            put(0 if n == 1 else eoi + 1 + n - 2)
            put(eoi)
            return acc, bits, left, True
        put(0 if length == 1 else eoi + 1 + length - 2)
        done += length
        if running >= 4095:
            put(clear)
            return acc, bits, done, False
        running += 1
        length += 1


def lzw_of_zeros(pixels, code_size=2):
    """A GIF frame's LZW data of `pixels` zeros, in sub-blocks: one run of
    the table from a clear code to the next, repeated, then the rest."""
    acc, bits = 1 << code_size, code_size + 1
    cycle, cycle_bits, per, ended = lzw_run(pixels, code_size)
    if not ended:
        times = (pixels - 1) // per
        repeated, n, shift, piece, piece_bits = 0, times, 0, cycle, cycle_bits
        while n:  # the run repeated, by doubling
            if n & 1:
                repeated |= piece << shift
                shift += piece_bits
            piece, piece_bits, n = piece | piece << piece_bits, piece_bits * 2, n >> 1
        acc |= repeated << bits
        bits += shift
        cycle, cycle_bits, _, _ = lzw_run(pixels - times * per, code_size)
    acc |= cycle << bits
    bits += cycle_bits
    out = acc.to_bytes((bits + 7) // 8, "little")
    blocks = bytearray([code_size])
    for i in range(0, len(out), 255):
        piece = out[i:i + 255]
        blocks += bytes([len(piece)]) + piece
    return bytes(blocks + b"\0")


def gif_of_zeros(width, height):
    """A GIF of one frame of zeros, black, `width` x `height`."""
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff" + b"," +
            struct.pack("<HHHHB", 0, 0, width, height, 0) + lzw_of_zeros(width * height) + b";")


def rle8_bmp(width, height, data):
    palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def os2_bmp(bits, compression, width=16, height=16):
    """An OS/2 2.x bitmap (a 64-byte header) of `bits` a pixel compressed by
    OS/2's `compression` (3: Huffman 1D, 4: RLE24), a little data after."""
    info = struct.pack("<IiiHHIIiiII", 64, width, height, 1, bits, compression, 64, 2835, 2835, 0, 0) + b"\0" * 24
    colours = b"\0\0\0\0\xff\xff\xff\0" if bits == 1 else b""
    offset = 14 + len(info) + len(colours)
    data = b"\0" * 64
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + colours + data


def webp_claiming(webp, width, height):
    """A lossy WebP with transparency (VP8X, ALPH, VP8) that claims to be
    `width` x `height`: its canvas and its frame's header say so, its data
    stays the small picture's."""
    out = bytearray(webp)
    at = 12
    while at + 8 <= len(out):
        kind, size = bytes(out[at:at + 4]), struct.unpack("<I", out[at + 4:at + 8])[0]
        body = at + 8
        if kind == b"VP8X":
            out[body + 4:body + 10] = struct.pack("<I", width - 1)[:3] + struct.pack("<I", height - 1)[:3]
        elif kind == b"VP8 ":
            out[body + 6:body + 10] = struct.pack("<HH", width, height)
        at = body + size + (size & 1)
    return bytes(out)
