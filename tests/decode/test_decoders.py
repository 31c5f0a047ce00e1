#!/usr/bin/env python3
"""img2screen's decoders and fitting against independent decoders of the
same files: Pillow for every fixture (tests/fixtures/pictures, made by
make_pictures.sh), libjpeg-turbo's djpeg at each scale img2screen decodes a
JPEG at, and Pillow's EXIF transposition for each orientation.

- The decoded RGBA is Pillow's exactly (under alpha 0 only the alpha counts).
- The screen img2screen makes of PNG, GIF, lossless WebP and BMP is the
  fitter's on Pillow's pixels, bit for bit, for several settings; a JPEG's
  is the fitter's on djpeg's decoding at the scale img2screen chose.

Usage: test_decoders.py PICTURE_TOOL IMG2SCREEN FIXTURES
Needs Pillow, ImageMagick and libjpeg-turbo's tools (scripts/install-deps.sh).
"""
import glob
import io
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageOps

SCREEN = (144, 40)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def run(argv, data=None):
    p = subprocess.run(argv, input=data, capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


def decoded(tool, path, least=None):
    status, out, err = run([tool, "decode", path] + ([str(least[0]), str(least[1])] if least else []))
    if status != 0:
        return None, err
    head, _, pixels = out.partition(b"\n")
    w, h = map(int, head.split())
    return (w, h, pixels), err


def pillow_rgba(im):
    """Pillow's picture as 8-bit RGBA, 16-bit grey as its high byte."""
    if im.mode in ("I", "I;16", "I;16B"):
        grey = bytes(min(v, 65535) >> 8 for v in im.getdata())
        im = Image.frombytes("L", im.size, grey)
    im = im.convert("RGBA")
    return (im.width, im.height, im.tobytes())


def premultiplied(pixels):
    out = bytearray(pixels)
    for i in range(0, len(out), 4):
        if out[i + 3] == 0:
            out[i:i + 3] = b"\0\0\0"
    return bytes(out)


def first_difference(a, b, width):
    for i in range(min(len(a), len(b))):
        if a[i] != b[i]:
            p = i // 4
            return "pixel (%d, %d) channel %d: %d, not %d" % (p % width, p // width, i % 4, a[i], b[i])
    return "lengths %d and %d" % (len(a), len(b))


def same_pixels(what, got, want):
    if not check(got is not None, what + ": not decoded"):
        return False
    if not check(got[:2] == want[:2], "%s: %dx%d, not %dx%d" % (what, got[0], got[1], want[0], want[1])):
        return False
    a, b = premultiplied(got[2]), premultiplied(want[2])
    return check(a == b, "%s: differs from the reference at %s" % (what, first_difference(a, b, got[0])))


def fitted(tool, picture, settings):
    w, h, pixels = picture
    status, out, err = run([tool, "fit"] + settings, b"%d %d\n" % (w, h) + pixels)
    check(status == 0, "fit %s failed: %s" % (settings, err))
    return out


SETTINGS = [[], ["--dither=floyd-steinberg", "--background=black"], ["--scale=none", "--halign=left"],
            ["--scale=stretch", "--dither=bayer", "--threshold=100"], ["--rotate=90", "--invert=true"]]


def main(argv):
    tool, img2screen, fixtures = argv[1:4]
    files = sorted(glob.glob(os.path.join(fixtures, "*")))
    files = [f for f in files if not f.endswith((".sh", "-expected.png"))]
    check(len(files) >= 25, "only %d fixtures in %s" % (len(files), fixtures))
    compared = screens = 0
    for path in files:
        name = os.path.basename(path)
        got, err = decoded(tool, path)
        check(got is not None, "%s: not decoded: %s" % (name, err))
        if got is None:
            continue
        if name == "bmp-rle4.bmp":
            want = pillow_rgba(Image.open(os.path.join(fixtures, "bmp-rle4-expected.png")))
        else:
            want = pillow_rgba(Image.open(path))
        same_pixels(name, got, want)
        compared += 1
        # The screen, for the formats decoded exactly; a one-bit bitmap
        # would convert as it stands unless a setting asks for fitting.
        if name.endswith((".png", ".gif", ".bmp")) or name == "webp-lossless.webp":
            for settings in SETTINGS:
                if name.startswith(("bmp-im1", "bmp-pillow1")) and not settings:
                    settings = ["--threshold=128"]
                status, screen, err = run([img2screen, "--pbm"] + settings + [path])
                check(status == 0 and screen == fitted(tool, want, settings),
                      "%s %s: img2screen's screen is not the fitter's on Pillow's pixels %s" % (name, settings, err))
                screens += 1

    with tempfile.TemporaryDirectory() as work:
        # JPEG at each scale: sizes for which the smallest scale that keeps
        # twice the screen each way is 1, 1/2, 1/4 and 1/8, and one turned.
        scales = 0
        for (w, h), want_scale, orientation, settings in (
                ((500, 150), 1, 1, []), ((700, 200), 2, 1, []), ((1200, 400), 4, 1, []),
                ((2400, 1000), 8, 1, []), ((2400, 1000), 2, 6, []), ((2400, 1000), 1, 1, ["--scale=none"])):
            jpeg = os.path.join(work, "p%dx%d-%d.jpg" % (w, h, orientation))
            ppm = jpeg + ".ppm"
            subprocess.run(["convert", "-seed", "5", "-size", "%dx%d" % (w, h), "plasma:fractal", "-blur", "0x2",
                            ppm], check=True)
            exif = Image.Exif()
            exif[0x0112] = orientation
            Image.open(ppm).save(jpeg, quality=85, exif=exif.tobytes())
            djpeg = subprocess.run(["djpeg", "-ppm", "-scale", "1/%d" % want_scale, jpeg], capture_output=True,
                                   check=True).stdout
            reference = ImageOps.exif_transpose(Image.open(io.BytesIO(djpeg)).copy()) if orientation == 1 else \
                Image.open(io.BytesIO(djpeg)).transpose(Image.Transpose.ROTATE_270)
            least = None if "--scale=none" in settings else ((80, 288) if orientation in (5, 6, 7, 8) else (288, 80))
            got, err = decoded(tool, jpeg, least and (least[1], least[0]) if orientation in (5, 6, 7, 8) else least)
            same_pixels("%s at 1/%d" % (os.path.basename(jpeg), want_scale), got, pillow_rgba(reference))
            status, screen, err = run([img2screen, "--pbm"] + settings + [jpeg])
            check(status == 0 and screen == fitted(tool, pillow_rgba(reference), settings),
                  "%s %s: img2screen's screen is not the fitter's on djpeg -scale 1/%d" % (jpeg, settings, want_scale))
            scales += 1

        # Every EXIF orientation, against Pillow's transposition.
        base = os.path.join(work, "turn.ppm")
        subprocess.run(["convert", "-seed", "9", "-size", "90x40", "plasma:fractal", "-fill", "black", "-draw",
                        "rectangle 0,0 20,10", base], check=True)
        for orientation in range(1, 9):
            jpeg = os.path.join(work, "turn-%d.jpg" % orientation)
            exif = Image.Exif()
            exif[0x0112] = orientation
            Image.open(base).save(jpeg, quality=90, exif=exif.tobytes())
            got, err = decoded(tool, jpeg)
            want = pillow_rgba(ImageOps.exif_transpose(Image.open(jpeg)))
            same_pixels("EXIF orientation %d" % orientation, got, want)

    if failures:
        print("decoders: %d failures" % len(failures), file=sys.stderr)
        return 1
    print("decoders: %d fixtures decode as Pillow decodes them, %d screens are the fitter's on Pillow's pixels, "
          "%d JPEGs at their scales are djpeg's, 8 EXIF orientations are Pillow's" % (compared, screens, scales))
    return 0


if __name__ == "__main__":
    for tool in ("convert", "djpeg"):
        if not shutil.which(tool):
            print("decoders: %s is missing (scripts/install-deps.sh installs it)" % tool, file=sys.stderr)
            sys.exit(1)
    sys.exit(main(sys.argv))
