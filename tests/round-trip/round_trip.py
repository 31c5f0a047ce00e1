#!/usr/bin/env python3
"""Round trips between the two programs, judged by an independent decoder.

- bitmap -> bmp2screen -> screen2bmp --pbm: the black pixels are exactly the
  pixels of colour index 0 in the bitmap, as Pillow reads them (or as the
  picture was drawn, for strides Pillow does not read), over the committed
  fixtures and random pictures of many sizes, both row orders.
- document -> screen2bmp -> bmp2screen: the same document byte for byte,
  and Pillow sees black exactly where the document sets bits.

Usage: round_trip.py BMP2SCREEN SCREEN2BMP BITMAP...  (needs Pillow, Debian python3-pil)
"""
import io, os, random, re, struct, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from mono_bmp import mono_bmp  # noqa: E402

try:
    from PIL import Image
except ImportError:
    print("NOT RUN: round_trip.py needs Pillow (Debian package python3-pil)")
    sys.exit(77)

if len(sys.argv) < 4:
    sys.exit(__doc__)
bmp2screen, screen2bmp, files = sys.argv[1], sys.argv[2], sys.argv[3:]
rng = random.Random(2026)
size_warnings = lambda w, h: ("This image is too wide for a K series phone\n" if w > 144 else "") + \
                             ("This image is too tall for a K series phone\n" if h > 40 else "")

def run(cmd, data, status):
    got, out, err = harness.run(cmd, data)
    if got != status:
        sys.exit("%s exited with %d: %s" % (" ".join(cmd), got, err))
    return out, err

def pbm_black(pbm):
    m = re.match(rb"P4\n(\d+) (\d+)\n", pbm)
    w, h = int(m[1]), int(m[2])
    data, row = pbm[m.end():], (w + 7) // 8
    return w, h, {(x, y) for y in range(h) for x in range(w) if data[y * row + x // 8] >> (7 - x % 8) & 1}

def index0_by_pillow(data):
    """Pixels of colour index 0, from Pillow's decoding and the file's own table."""
    im = Image.open(io.BytesIO(data))
    w, h = im.size
    px = im.load()
    if im.mode == "P":
        return w, h, {(x, y) for y in range(h) for x in range(w) if px[x, y] == 0}
    assert im.mode == "1", im.mode
    table = 14 + struct.unpack_from("<I", data, 14)[0]
    first_is_black = sum(data[table:table + 3]) < 3 * 128
    zero = 0 if first_is_black else 255
    return w, h, {(x, y) for y in range(h) for x in range(w) if px[x, y] == zero}

def bitmap(w, h, ink, top_down, stride):
    """A one-bit bitmap with a black-first table; ink(x, y) marks index 0."""
    rows = []
    for r in range(h):
        y = r if top_down else h - 1 - r
        row = bytearray(b"\x5a" * stride)
        for x in range(w):
            bit = 0x80 >> (x % 8)
            row[x // 8] = row[x // 8] & ~bit if ink(x, y) else row[x // 8] | bit
        rows.append(bytes(row))
    return mono_bmp(w, h, b"".join(rows), top_down)

def check_bitmap(name, data, truth):
    w, h, expected = truth
    doc, err = run([bmp2screen, "/dev/stdin"], data, 1)
    pbm, err2 = run([screen2bmp, "--pbm"], doc, 0)
    pw, ph, black = pbm_black(pbm)
    if (pw, ph) != (w, h) or black != expected:
        sys.exit("%s: screen2bmp --pbm does not show the pixels of index 0 (%d differ)" % (name, len(black ^ expected)))
    return doc

checked = 0
for f in files:
    data = open(f, "rb").read()
    check_bitmap(f, data, index0_by_pillow(data))
    checked += 1

sizes = [(1, 1), (8, 1), (9, 9), (144, 40), (145, 41), (7, 300), (300, 7), (33, 65), (513, 130), (1029, 77)]
sizes += [(rng.randint(1, 200), rng.randint(1, 200)) for _ in range(30)]
for w, h in sizes:
    density = rng.random()
    ink = {(x, y) for y in range(h) for x in range(w) if rng.random() < density}
    least, standard = (w + 7) // 8, (w + 31) // 32 * 4
    for top_down in (False, True):
        data = bitmap(w, h, lambda x, y: (x, y) in ink, top_down, standard)
        name = "%d x %d%s" % (w, h, " top-down" if top_down else "")
        truth = index0_by_pillow(data)
        if truth[2] != ink:
            sys.exit("%s: Pillow does not read the test's own bitmap as drawn" % name)
        check_bitmap(name, data, truth)
        # A tight or odd stride, given by the image size: checked against the drawing.
        stride = rng.randint(least, standard)
        check_bitmap(name + " stride %d" % stride, bitmap(w, h, lambda x, y: (x, y) in ink, top_down, stride), (w, h, ink))
        checked += 3

for w, h in sizes:
    cb = (h + 7) // 8
    pad = cb * 8 - h
    keep = (0xFF << pad) & 0xFF
    packed = bytearray(rng.getrandbits(8) for _ in range(cb * w))
    for x in range(w):
        packed[x * cb + cb - 1] &= keep
    doc = ('<KivrelIPPhoneImageScreen>\n<Image height="%d" width="%d">%s</Image>\n</KivrelIPPhoneImageScreen>\n'
           % (h, w, packed.hex())).encode()
    bmp, err = run([screen2bmp], doc, 0)
    again, err = run([bmp2screen, "/dev/stdin"], bmp, 1)
    if again != doc:
        sys.exit("%d x %d: bmp2screen on screen2bmp's bitmap does not give the document back" % (w, h))
    if err != size_warnings(w, h):
        sys.exit("%d x %d: unexpected warnings: %s" % (w, h, err))
    black = {(x, y) for x in range(w) for y in range(h) if packed[x * cb + y // 8] >> (7 - y % 8) & 1}
    if index0_by_pillow(bmp)[2] != black or Image.open(io.BytesIO(bmp)).convert("L").getpixel((0, 0)) != (0 if (0, 0) in black else 255):
        sys.exit("%d x %d: Pillow does not see black where the document sets bits" % (w, h))
    checked += 1
print("round trips: %d checked against Pillow and the drawings" % checked)
