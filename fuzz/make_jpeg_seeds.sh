#!/usr/bin/env bash
# Regenerates the JPEG seeds of the decoders' fuzz targets in decode-corpus/
# with real tools (Debian: imagemagick libjpeg-turbo-progs python3-pil):
# every colour space (grey, YCbCr, RGB, CMYK, YCCK) in every EXIF orientation,
# wider than tall so that a quarter turn changes the row length, and the
# codings besides baseline: progressive, arithmetic, both, several
# sequential scans, restart markers.
set -euo pipefail
cd "$(dirname "$0")/decode-corpus"
IM=/usr/bin/convert
[ -x "$IM" ] || IM=$(command -v convert)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$IM" -seed 4 -size 24x8 plasma:fractal "$work/small.ppm"
cjpeg -quality 75 -grayscale "$work/small.ppm" > "$work/grey.jpg"
cjpeg -quality 75 "$work/small.ppm" > "$work/ycbcr.jpg"
cjpeg -quality 75 -rgb "$work/small.ppm" > "$work/rgb.jpg"
"$IM" "$work/small.ppm" -colorspace CMYK -quality 75 "$work/ycck.jpg"   # ImageMagick's CMYK is YCCK
/usr/bin/python3 - "$work" <<'PY'
import struct
import sys
from PIL import Image
work = sys.argv[1]
Image.open(work + "/small.ppm").convert("CMYK").save(work + "/cmyk.jpg", quality=75)  # Pillow's is plain CMYK


def with_orientation(data, orientation):
    """The JPEG with an APP1 Exif segment of one Orientation entry after SOI."""
    tiff = b"MM\0\x2a" + struct.pack(">IH", 8, 1) + struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0)
    app1 = b"Exif\0\0" + tiff + struct.pack(">I", 0)
    return data[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + data[2:]


for space in ("grey", "ycbcr", "rgb", "cmyk", "ycck"):
    data = open("%s/%s.jpg" % (work, space), "rb").read()
    for orientation in range(1, 9):
        open("jpeg-%s-exif%d.jpg" % (space, orientation), "wb").write(with_orientation(data, orientation))
PY

# The codings, on a picture of several MCU rows.
"$IM" -seed 6 -size 40x24 plasma:fractal "$work/photo.ppm"
cjpeg -quality 75 "$work/photo.ppm" > "$work/photo.jpg"
jpegtran -progressive "$work/photo.jpg" > jpeg-progressive-small.jpg
jpegtran -arithmetic "$work/photo.jpg" > jpeg-arithmetic.jpg
jpegtran -arithmetic -progressive "$work/photo.jpg" > jpeg-arithmetic-progressive.jpg
jpegtran -restart 1 "$work/photo.jpg" > jpeg-restart.jpg
jpegtran -arithmetic -restart 1 "$work/photo.jpg" > jpeg-arithmetic-restart.jpg
printf '0;\n1;\n2;\n' > "$work/scans"
jpegtran -scans "$work/scans" "$work/photo.jpg" > jpeg-sequential-scans.jpg
jpegtran -arithmetic -progressive "$work/ycck.jpg" > jpeg-ycck-arithmetic-progressive.jpg
# Data left out, which libjpeg does not warn about: arithmetic-coded data cut
# inside its scan with the end marker put back, and the luma scan of three.
"$IM" -seed 8 -size 16x96 plasma:fractal "$work/tall.ppm"
cjpeg -quality 75 "$work/tall.ppm" | jpegtran -arithmetic > "$work/tall.jpg"
/usr/bin/python3 - "$work" <<'PY'
import sys


def scans(data):
    """(start, end) of each SOS segment with its entropy-coded data."""
    out, i = [], 2
    while i < len(data) and data[i + 1] != 0xD9:
        end = i + 2 + int.from_bytes(data[i + 2:i + 4], "big")
        if data[i + 1] == 0xDA:
            while not (data[end] == 0xFF and data[end + 1] != 0 and not 0xD0 <= data[end + 1] <= 0xD7):
                end += 1
            out.append((i, end))
        i = end
    return out


arithmetic = open(sys.argv[1] + "/tall.jpg", "rb").read()
start, end = scans(arithmetic)[0]
open("jpeg-arithmetic-cut.jpg", "wb").write(arithmetic[:(start + end) // 2] + b"\xff\xd9")
three = open("jpeg-sequential-scans.jpg", "rb").read()
start, end = scans(three)[0]
open("jpeg-sequential-no-luma.jpg", "wb").write(three[:start] + three[end:])
PY
