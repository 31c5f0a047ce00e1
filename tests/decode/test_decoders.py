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
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import check, failures, run  # noqa: E402
from references import need  # noqa: E402

need("decoders", modules=[("PIL", "python3-pil")],
     tools=[("convert", "imagemagick"), ("djpeg", "libjpeg-turbo-progs")])
from PIL import Image, ImageOps  # noqa: E402

SCREEN = (144, 40)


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


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def jpeg_warnings(tool, img2screen, work):
    """libjpeg's warnings: those about the headers alone leave the picture as
    Pillow and djpeg show it (a warning at most); those that mean pixels made
    up (a file cut short, corrupt entropy-coded data) are a failure, never
    worded as a warning."""
    ppm = os.path.join(work, "warn.ppm")
    subprocess.run(["convert", "-seed", "3", "-size", "300x200", "plasma:fractal", ppm], check=True)
    buffer = io.BytesIO()
    Image.open(ppm).save(buffer, "JPEG", quality=85)
    q = buffer.getvalue()
    # Restart markers after every MCU row, for damage inside the entropy-coded data.
    r = subprocess.run(["cjpeg", "-quality", "85", "-restart", "1", ppm], capture_output=True, check=True).stdout
    app0_end = 4 + struct.unpack(">H", q[4:6])[0]
    dqt = q.index(b"\xff\xdb")
    scan = q.index(b"\xff\xda")
    jfif = q.index(b"JFIF\0")
    rst1 = r.index(b"\xff\xd1")
    oddities = {
        "an unknown JFIF revision": (q[:jfif + 5] + b"\x02" + q[jfif + 6:], "unknown JFIF revision number 2.01"),
        "3 bytes before a DQT marker": (q[:dqt] + b"\0\0\0" + q[dqt:], "3 extraneous bytes before marker 0xdb"),
        "an unknown Adobe transform": (q[:2] + segment(0xEE, b"Adobe\0\x64\0\0\0\0\x07") + q[app0_end:],
                                       "Unknown Adobe color transform code 7"),
        "a bad ICC profile marker": (q[:app0_end] + segment(0xE2, b"ICC_PROFILE\0\x03\x02" + b"\0" * 40) +
                                     q[app0_end:], None),
        # Taken into the decoder's look-ahead, or an encoder's padding.
        "bytes before the end marker": (q[:-2] + b"\x12\x34" + q[-2:], None),
        "16 bytes before the end marker": (q[:-2] + b"\x12" * 16 + q[-2:], None),
    }
    for what, (data, warning) in oddities.items():
        path = os.path.join(work, "odd.jpg")
        open(path, "wb").write(data)
        got, err = decoded(tool, path)
        want = pillow_rgba(Image.open(path))
        same_pixels(what + ", against Pillow", got, want)
        djpeg = subprocess.run(["djpeg", "-ppm", path], capture_output=True).stdout
        check(djpeg.startswith(b"P6"), what + ": djpeg wrote no picture")
        if djpeg.startswith(b"P6"):
            same_pixels(what + ", against djpeg", got, pillow_rgba(Image.open(io.BytesIO(djpeg))))
        status, out, err = run([img2screen, path])
        lines = err.splitlines()
        check(status == 0 and out.startswith(b"<Kivrel"), "%s: img2screen refused it: %r" % (what, err))
        check(all(line.startswith("img2screen: %s: warning: JPEG: " % path) for line in lines) and
              "Warning:" not in err and (warning is None or warning in err) and len(lines) <= 1,
              "%s: not at most one warning%s: %r" % (what, " naming " + warning if warning else "", err))
    damages = {
        "cut short in its scan": (q[:scan + (len(q) - scan) // 2], "Premature end of JPEG file"),
        "its scan ended early by the end marker": (q[:scan + (len(q) - scan) // 2] + b"\xff\xd9",
                                                    "premature end of data segment"),
        "bytes before a restart marker": (r[:rst1] + b"\x12" * 100 + r[rst1:], "extraneous bytes before marker 0xd1"),
        # Data the decoder did not take: it lost its place, and made the rest up.
        "bytes before the end marker": (q[:-2] + b"\x12" * 100 + q[-2:], "extraneous bytes before marker 0xd9"),
        "a restart marker out of turn": (r[:rst1 + 1] + b"\xd3" + r[rst1 + 2:], "instead of RST1"),
    }
    for what, (data, words) in damages.items():
        path = os.path.join(work, "damaged.jpg")
        open(path, "wb").write(data)
        got, err = decoded(tool, path)
        check(got is None and words in err, "%s: decoded, or not refused naming %r: %r" % (what, words, err))
        status, out, err = run([img2screen, path])
        check(status == 1 and out == b"" and err.count("\n") == 1 and
              err.startswith("img2screen: %s: JPEG: " % path) and words in err and "arning" not in err,
              "%s: not one failure naming %r: %r" % (what, words, err))
    return len(oddities), len(damages)


def jpeg_segments(data):
    """A JPEG's marker segments as (marker, start, end), each scan's entropy-coded data with its SOS."""
    out, i = [], 2
    while i < len(data):
        marker = data[i + 1]
        if marker == 0xD9:
            out.append((marker, i, i + 2))
            break
        end = i + 2 + struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker == 0xDA:
            while not (data[end] == 0xFF and data[end + 1] != 0 and not 0xD0 <= data[end + 1] <= 0xD7):
                end += 1
        out.append((marker, i, end))
        i = end
    return out


def jpegtran(*args):
    return subprocess.run(["jpegtran"] + list(args), capture_output=True, check=True).stdout


def jpeg_scans(tool, img2screen, work):
    """What libjpeg takes as zeros without a warning: a component or band no
    scan delivers, arithmetic-coded data that ends before the picture does.
    Whole files of several scans or arithmetic coding are djpeg's; damaged
    ones are one failure. Many scans over a large picture end within
    seconds, refused."""
    ppm = os.path.join(work, "scans.ppm")
    subprocess.run(["convert", "-seed", "3", "-size", "300x200", "plasma:fractal", ppm], check=True)
    baseline = subprocess.run(["cjpeg", "-quality", "85", ppm], capture_output=True, check=True).stdout
    # Flat below its top quarter: arithmetic-coded data that ends early by right.
    flat = subprocess.run(["convert", ppm, "-fill", "white", "-draw", "rectangle 0,50 299,199", "-quality", "85",
                           "jpeg:-"], capture_output=True, check=True).stdout
    script = os.path.join(work, "three.scans")
    open(script, "w").write("0;\n1;\n2;\n")
    names = {}
    for name, data in (("baseline", baseline), ("flat", flat)):
        path = names[name] = os.path.join(work, name + ".jpg")
        open(path, "wb").write(data)
    whole = {"arithmetic": jpegtran("-arithmetic", names["baseline"]),
             "arithmetic, flat at its end": jpegtran("-arithmetic", names["flat"]),
             "arithmetic with restarts": jpegtran("-arithmetic", "-restart", "1", names["baseline"]),
             "arithmetic and progressive": jpegtran("-arithmetic", "-progressive", names["baseline"]),
             "progressive": jpegtran("-progressive", names["baseline"]),
             "three sequential scans": jpegtran("-scans", script, names["baseline"]),
             "three arithmetic sequential scans": jpegtran("-arithmetic", "-scans", script, names["baseline"])}
    for what, data in whole.items():
        path = os.path.join(work, "whole.jpg")
        open(path, "wb").write(data)
        got, err = decoded(tool, path)
        djpeg = subprocess.run(["djpeg", "-ppm", path], capture_output=True, check=True).stdout
        same_pixels(what + ", against djpeg", got, pillow_rgba(Image.open(io.BytesIO(djpeg))))
        status, out, err = run([img2screen, path])
        check(status == 0 and out.startswith(b"<Kivrel") and err == "", "%s: not converted: %r" % (what, err))

    damaged = {}
    arithmetic = whole["arithmetic"]
    scan = [s for s in jpeg_segments(arithmetic) if s[0] == 0xDA][0]
    for tenth in range(1, 10):
        damaged["arithmetic, cut at %d0%% of its scan" % tenth] = (
            arithmetic[:scan[1] + (scan[2] - scan[1]) * tenth // 10] + b"\xff\xd9",
            ("the arithmetic-coded data ends before the picture does", "bad arithmetic code"))
    # The luma scan of three left out: what jpegtran's scripts refuse to write.
    three = whole["three sequential scans"]
    segments = jpeg_segments(three)
    first_scan = next(k for k, s in enumerate(segments) if s[0] == 0xDA)
    begin = segments[first_scan - 1][1] if segments[first_scan - 1][0] == 0xC4 else segments[first_scan][1]
    damaged["three sequential scans, the luma one left out"] = (three[:begin] + three[segments[first_scan][2]:],
                                                                "the scans leave out the data of component 1")
    for what, data in (("progressive", whole["progressive"]),
                       ("arithmetic and progressive", whole["arithmetic and progressive"])):
        sos = [s for s in jpeg_segments(data) if s[0] == 0xDA]
        damaged[what + ", ended after its third scan"] = (data[:sos[2][2]] + b"\xff\xd9",
                                                         "the scans leave out coefficients of component")
        damaged[what + ", cut inside its fourth scan"] = (data[:(sos[3][1] + sos[3][2]) // 2] + b"\xff\xd9", None)
    for what, (data, words) in damaged.items():
        path = os.path.join(work, "damaged.jpg")
        open(path, "wb").write(data)
        words = (words,) if isinstance(words, str) else words or ("",)
        got, err = decoded(tool, path)
        check(got is None and any(w in err for w in words), "%s: decoded, or not refused naming %r: %r" %
              (what, words, err))
        status, out, err = run([img2screen, path])
        check(status == 1 and out == b"" and err.count("\n") == 1 and
              err.startswith("img2screen: %s: JPEG: " % path) and any(w in err for w in words) and "arning" not in err,
              "%s: not one failure naming %r: %r" % (what, words, err))

    # A large progressive photograph is decoded; a large white picture whose
    # coefficients are sent over and over (a first AC scan may come again
    # once its band is complete) is refused.
    big = os.path.join(work, "big.ppm")
    subprocess.run(["convert", "-seed", "2", "-size", "4000x3000", "plasma:fractal", big], check=True)
    photo = os.path.join(work, "photo.jpg")
    open(photo, "wb").write(subprocess.run(["cjpeg", "-quality", "90", "-progressive", big], capture_output=True,
                                           check=True).stdout)
    began = time.monotonic()
    status, out, err = run([img2screen, "--pbm", photo])
    print("work: a progressive 4000 x 3000 photograph: status %d in %.2f s" % (status, time.monotonic() - began))
    check(status == 0 and err == "", "a progressive 4000 x 3000 photograph: not converted: %r" % err)
    white = os.path.join(work, "white.jpg")
    subprocess.run(["convert", "-size", "6000x6000", "xc:white", "-quality", "75", "-type", "Grayscale", white],
                   check=True)
    two = os.path.join(work, "two.scans")
    open(two, "w").write("0: 0 0 0 0;\n0: 1 63 0 0;\n")
    for coding in ([], ["-arithmetic"]):
        data = jpegtran(*coding, "-scans", two, white)
        segments = jpeg_segments(data)
        last = max(k for k, s in enumerate(segments) if s[0] == 0xDA)
        begin = segments[last - 1][1] if segments[last - 1][0] == 0xC4 else segments[last][1]
        scan = data[begin:segments[last][2]]
        bomb = data[:segments[last][2]] + scan * 898 + data[segments[last][2]:]
        path = os.path.join(work, "bomb.jpg")
        open(path, "wb").write(bomb)
        what = "a 6000 x 6000 %s JPEG of 900 scans (%d KB)" % ("arithmetic" if coding else "progressive",
                                                               len(bomb) // 1024)
        began = time.monotonic()
        status, out, err = run(["timeout", "120", img2screen, "--pbm", path])
        took = time.monotonic() - began
        words = "scans of a 6000 x 6000 picture are more work than it may take"
        check(status == 1 and words in err and err.count("\n") == 1, "%s: not refused naming %r: %r" %
              (what, words, err))
        check(took < 10, "%s: %.1f s" % (what, took))
        print("work: %s: status %d in %.2f s" % (what, status, took))
    return len(whole), len(damaged)


def arithmetic_cuts(tool, fixtures, work):
    """Each sequential arithmetic-coded fixture cut inside its scan, the end
    marker put after: refused, or its pixels the whole file's but
    in its last row of MCUs (and the row above, which the upsampling
    blends with it), the few MCUs that the last bits the decoder holds
    may code."""
    cuts = made_up = 0
    for path in sorted(glob.glob(os.path.join(fixtures, "jpeg-arithmetic*.jpg"))):
        data = open(path, "rb").read()
        whole, _ = decoded(tool, path)
        if not check(whole is not None, "%s: not decoded" % path):
            continue
        scans = [s for s in jpeg_segments(data) if s[0] == 0xDA]
        if len(scans) != 1:
            continue
        sof = next(s for s in jpeg_segments(data) if s[0] in (0xC9, 0xC0, 0xC1))
        components = data[sof[1] + 9]
        tall = max(data[sof[1] + 11 + 3 * k] & 15 for k in range(components)) * 8
        height = struct.unpack(">H", data[sof[1] + 5:sof[1] + 7])[0]
        free = ((height - 1) // tall * tall - 1) * whole[0] * 4
        begin = scans[0][1] + 2 + struct.unpack(">H", data[scans[0][1] + 2:scans[0][1] + 4])[0]
        cut = os.path.join(work, "cut.jpg")
        # Every third byte of the last tenth (the last rows of MCUs), every 32nd before.
        last = scans[0][2] - (scans[0][2] - begin) // 10
        for at in list(range(begin, last, 32)) + list(range(last, scans[0][2], 3)):
            open(cut, "wb").write(data[:at] + b"\xff\xd9")
            got, err = decoded(tool, cut)
            cuts += 1
            if got is None:
                check("arithmetic-coded data ends" in err or "Corrupt JPEG data" in err,
                      "%s cut at %d: %r" % (path, at - begin, err))
                continue
            made_up += got[2] != whole[2]
            check(got[2][:free] == whole[2][:free], "%s cut %d bytes into its scan: made-up pixels above its "
                  "last row of MCUs" % (os.path.basename(path), at - begin))
    print("arithmetic cuts: %d, %d of them decoded (in their last row of MCUs) to other pixels" % (cuts, made_up))
    return cuts


def rle_passed_over(tool, img2screen, work):
    """What an RLE8 bitmap's end of line, delta and end of picture pass over
    is transparent (as browsers show it; Pillow draws colour 0 there), the
    screen the fitter's on those pixels."""
    palette = bytes([0, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0]) + b"\0" * (4 * 253)
    data = b"\x08\x01" + b"\0\0" + b"\0\x02\x02\x01" + b"\x03\x02" + b"\0\x01"
    info = struct.pack("<IiiHHIIiiII", 40, 8, 6, 1, 8, 1, len(data), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(palette)
    path = os.path.join(work, "passed-over.bmp")
    open(path, "wb").write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data)
    clear, red, white = b"\0\0\0\0", b"\xff\0\0\xff", b"\xff\xff\xff\xff"
    rows = [clear * 8] * 3 + [clear * 2 + white * 3 + clear * 3, clear * 8, red * 8]
    want = (8, 6, b"".join(rows))
    got, err = decoded(tool, path)
    same_pixels("an RLE8 bitmap's rows passed over", got, want)
    for settings in SETTINGS:
        status, screen, err = run([img2screen, "--pbm"] + settings + [path])
        check(status == 0 and screen == fitted(tool, want, settings),
              "an RLE8 bitmap's rows passed over %s: not the fitter's screen on its pixels: %s" % (settings, err))


# What img2screen says of each damaged fixture (make_damaged_pictures.py),
# after "img2screen: PATH: ".
DAMAGED = {
    "damaged-png-truncated.png": "PNG: the file is cut short",
    "damaged-png-garbled.png": "PNG: IDAT: invalid distance too far back",
    "damaged-png-header.png": "PNG: the file is cut short",
    "damaged-jpeg-truncated.jpg": "JPEG: Premature end of JPEG file",
    "damaged-jpeg-garbled.jpg": "JPEG: Corrupt JPEG data: premature end of data segment",
    "damaged-jpeg-header.jpg": "JPEG: Premature end of JPEG file",
    "damaged-gif-truncated.gif": "GIF: Failed to read from given file",
    "damaged-gif-garbled.gif": "GIF: Image is defective, decoding aborted",
    "damaged-gif-header.gif": "GIF: cannot be read",
    "damaged-webp-truncated.webp": "WebP: the file is cut short",
    "damaged-webp-garbled.webp": "WebP: the data is corrupt",
    "damaged-webp-header.webp": "WebP: the data is corrupt",
    "damaged-bmp-truncated.bmp": "BMP: the file is cut short",
    "damaged-bmp-garbled.bmp": "BMP: the run-length data draws past the end of a row",
    "damaged-bmp-header.bmp": "BMP: the file is cut short",
}


def damaged_files(tool, img2screen, paths):
    """Each damaged fixture: a reference decoder fails on it too (Pillow, or
    djpeg's warning for JPEG data that Pillow takes), and img2screen and the
    decoders refuse it with one message and status 1, writing nothing."""
    names = sorted(os.path.basename(p) for p in paths)
    check(names == sorted(DAMAGED), "damaged fixtures %s, not %s" % (names, sorted(DAMAGED)))
    for path in paths:
        name = os.path.basename(path)
        words = DAMAGED.get(name, "?")
        if name.endswith(".jpg"):
            djpeg = subprocess.run(["djpeg", "-ppm", path], capture_output=True)
            check(djpeg.returncode != 0 and djpeg.stderr, "%s: djpeg takes it without a word" % name)
        else:
            try:
                with Image.open(path) as im:
                    im.load()
                check(False, "%s: Pillow decodes it" % name)
            except (OSError, ValueError, SyntaxError):
                pass
        got, err = decoded(tool, path)
        check(got is None and words in err, "%s: decoded, or not refused naming %r: %r" % (name, words, err))
        status, out, err = run([img2screen, path])
        check(status == 1 and out == b"" and err == "img2screen: %s: %s\n" % (path, words),
              "%s: not one failure %r: %d, %r" % (name, words, status, err))
    return len(paths)


def main(argv):
    tool, img2screen, fixtures = argv[1:4]
    files = sorted(glob.glob(os.path.join(fixtures, "*")))
    files = [f for f in files if not f.endswith((".sh", ".py", "-expected.png"))]
    damaged = [f for f in files if os.path.basename(f).startswith("damaged-")]
    files = [f for f in files if f not in damaged]
    check(len(files) >= 25, "only %d fixtures in %s" % (len(files), fixtures))
    damaged_refused = damaged_files(tool, img2screen, damaged)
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
            want = pillow_rgba(ImageOps.exif_transpose(Image.open(path)))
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

        oddities, damages = jpeg_warnings(tool, img2screen, work)
        whole_scans, damaged_scans = jpeg_scans(tool, img2screen, work)
        rle_passed_over(tool, img2screen, work)
        cuts = arithmetic_cuts(tool, fixtures, work)

    if failures:
        print("decoders: %d failures" % len(failures), file=sys.stderr)
        return 1
    print("decoders: %d fixtures decode as Pillow decodes them, %d screens are the fitter's on Pillow's pixels, "
          "%d JPEGs at their scales are djpeg's, 8 EXIF orientations are Pillow's, %d JPEGs with header oddities are "
          "Pillow's and djpeg's, %d damaged JPEGs refused, %d JPEGs of several scans or arithmetic coding are djpeg's, "
          "%d with data left out refused, %d damaged fixtures refused, %d arithmetic cuts refused or made up only in "
          "their last MCUs" % (compared, screens, scales, oddities, damages, whole_scans, damaged_scans,
                               damaged_refused, cuts))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
