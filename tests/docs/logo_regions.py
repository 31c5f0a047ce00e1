#!/usr/bin/env python3
# Checks the document on stdin against the logo's regions. The 300 x 150 logo
# fits 144 x 40 as 80 x 40 at x = 32: source (x, y) lands at (32 + x * 0.2667,
# y * 0.2667). Regions keep two pixels clear of every edge. Dithering leaves
# stray dots, and netpbm's Floyd-Steinberg starts from random errors (its
# pale window, 25 pixels, was seen from 16 to 28 % ink in 60 runs), so dark
# regions need 75 % ink and light ones 40 % at most; an inverted picture
# gives the other way round. The white canvas takes no ink at all.
# Reads the document on standard input; exits 1 saying which regions are wrong.
import re, sys
doc = sys.stdin.read()
m = re.fullmatch(r"<KivrelIPPhoneImageScreen>\n<Image height=\"(\d+)\" width=\"(\d+)\">([0-9a-f]*)</Image>\n</KivrelIPPhoneImageScreen>\n", doc)
if not m: sys.exit("not an image screen document")
h, w, hexs = int(m[1]), int(m[2]), m[3]
if (w, h) != (144, 40) or len(hexs) != 1440: sys.exit("not 144 x 40: %d x %d" % (w, h))
ink = lambda x, y: int(hexs[10 * x + 2 * (y // 8): 10 * x + 2 * (y // 8) + 2], 16) >> (7 - y % 8) & 1
def share(x0, x1, y0, y1):
    cells = [ink(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)]
    return sum(cells) / len(cells)
regions = [  # name, x0, x1, y0, y1, least ink, most ink
    ("navy square, above its window", 40, 64, 8, 14, 0.75, 1),
    ("navy square, left of its window", 40, 46, 8, 32, 0.75, 1),
    ("dark red disc", 85, 96, 15, 25, 0.75, 1),
    ("pale blue window", 50, 54, 18, 22, 0, 0.40),
    ("cream between square and disc", 70, 74, 5, 35, 0, 0.40),
    ("cream along the top", 40, 100, 2, 3, 0, 0.40),
    ("white canvas, left", 0, 29, 0, 39, 0, 0),
    ("white canvas, right", 115, 143, 0, 39, 0, 0),
]
bad = ["%s: %.0f %% ink" % (r[0], 100 * share(*r[1:5])) for r in regions if not r[5] <= share(*r[1:5]) <= r[6]]
if bad: sys.exit("; ".join(bad))
