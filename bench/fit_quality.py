#!/usr/bin/python3
"""How well each way of making a picture one bit keeps it, as the eye sees
a phone's screen: the picture fitted in linear light and the one-bit screen
are both blurred by a Gaussian of 1 px, in linear light, and compared in
CIE L* (RMSE; lower is better). Also the mean light kept (screen's light
over the picture's, 1 is exact).

Compared: the fitter's ditherings and threshold (bmp2screen_fit_raw) and
the ImageMagick and netpbm recipes of bmp2screen(1)'s EXAMPLES, run as
printed on the same pictures; their bitmaps are read by bmp2screen, as the
phone would take them.

Pictures: the photographs and the drawings of Debian's python3-skimage
(its skimage/data folder), and two drawn here (a gradient, the project's
colour logo). Photographs are cropped at their middle to 144 x 40's shape
and drawings padded with white to it, at a whole multiple of 144 x 40, so
that every tool scales them alike and nothing is placed differently.

Usage: bench/fit_quality.py BUILD_DIR [SKIMAGE_DATA_DIR]
Needs Pillow and NumPy (python3-pil, python3-numpy), ImageMagick, netpbm.
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

W, H = 144, 40
PHOTOGRAPHS = ["astronaut.png", "camera.png", "chelsea.png", "coffee.png", "coins.png", "moon.png",
               "motorcycle_left.png", "rocket.jpg", "brick.png", "grass.png", "hubble_deep_field.jpg"]
TEXT_PHOTOGRAPHS = ["text.png", "page.png"]
DRAWINGS = ["logo.png", "horse.png", "bw_text.png"]


def manual_recipes(source):
    """The EXAMPLES recipes of bmp2screen(1), as printed: (kind, tool, command)."""
    page = open(os.path.join(source, "doc", "bmp2screen.1.in")).read()
    examples = page.split(".SH EXAMPLES", 1)[1].split("\n.SH ", 1)[0]
    out = []
    for block in re.findall(r"\.nf\n(.*?)\n\.fi", examples, re.S):
        text = block.replace("\\e\n", "\\\n").replace("\\-", "-").replace("\\e", "\\")
        for kind in ("logo", "photo"):
            if "%s.bmp" % kind in text and re.match(r"(convert|anytopnm|pngtopnm) ", text):
                out.append((kind, "ImageMagick" if text.startswith("convert") else "netpbm", text))
    return out


def linear(srgb):
    c = srgb / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def light(rgb):
    """CIE Y of sRGB pixels."""
    lin = linear(rgb.astype(np.float64))
    return lin @ np.array([0.2126, 0.7152, 0.0722])


def blurred(y, sigma=1.0):
    r = 3
    k = np.exp(-0.5 * (np.arange(-r, r + 1) / sigma) ** 2)
    k /= k.sum()
    p = np.pad(y, r, mode="reflect")
    p = np.apply_along_axis(lambda row: np.convolve(row, k, mode="valid"), 1, p)
    return np.apply_along_axis(lambda col: np.convolve(col, k, mode="valid"), 0, p)


def lstar(y):
    y = np.clip(y, 0, 1)
    f = np.where(y > (6 / 29) ** 3, np.cbrt(y), y / (3 * (6 / 29) ** 2) + 4 / 29)
    return 116 * f - 16


def score(reference, screen_light):
    a, b = lstar(blurred(reference)), lstar(blurred(screen_light))
    return float(np.sqrt(np.mean((a - b) ** 2))), float(screen_light.mean() / max(reference.mean(), 1e-9))


def shaped(picture, photograph):
    """The picture on white, cropped (a photograph) or padded (a drawing) to
    144k x 40k pixels, and k."""
    rgba = picture.convert("RGBA")
    white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    rgb = Image.alpha_composite(white, rgba).convert("RGB")
    w, h = rgb.size
    if photograph:
        k = min(w // W, h // H)
        x, y = (w - W * k) // 2, (h - H * k) // 2
        return rgb.crop((x, y, x + W * k, y + H * k)), k
    k = max(-(-w // W), -(-h // H))
    canvas = Image.new("RGB", (W * k, H * k), (255, 255, 255))
    canvas.paste(rgb, ((W * k - w) // 2, (H * k - h) // 2))
    return canvas, k


def reference_light(rgb, k):
    y = light(np.asarray(rgb))
    return y.reshape(H, k, W, k).mean(axis=(1, 3))


def ours(build, rgb, settings):
    raw = np.asarray(rgb.convert("RGBA")).tobytes()
    run = subprocess.run([os.path.join(build, "bench", "bmp2screen_fit_raw"), str(rgb.size[0]), str(rgb.size[1])] +
                         settings, input=raw, capture_output=True, check=True)
    lines = run.stdout.decode().split("\n")[2:2 + H]
    ink = np.array([[int(c) for c in line] for line in lines])
    return 1.0 - ink, run.stderr.decode().strip()


def screen_of_bitmap(build, path):
    """The ink the phone would show for a bitmap, through bmp2screen."""
    doc = subprocess.run([os.path.join(build, "bmp2screen"), path], capture_output=True).stdout.decode()
    m = re.search(r'<Image height="(\d+)" width="(\d+)">([0-9a-f]*)</Image>', doc)
    assert m and (int(m[1]), int(m[2])) == (H, W), "%s: not a 144 x 40 screen" % path
    hexs = m[3]
    ink = np.zeros((H, W))
    for x in range(W):
        for y in range(H):
            ink[y, x] = int(hexs[10 * x + 2 * (y // 8): 10 * x + 2 * (y // 8) + 2], 16) >> (7 - y % 8) & 1
    return 1.0 - ink


def main():
    build = os.path.abspath(sys.argv[1])
    data = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/python3/dist-packages/skimage/data"
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    recipes = manual_recipes(source)
    # (name, picture, group); photographs are cropped, drawings padded.
    pictures = [(name, Image.open(os.path.join(data, name)), "photographs") for name in PHOTOGRAPHS]
    pictures.append(("gradient (drawn)", Image.fromarray(
        np.tile(np.linspace(0, 255, 720), (200, 1)).astype(np.uint8)).convert("RGB"), "photographs"))
    pictures += [(name, Image.open(os.path.join(data, name)), "photographed text") for name in TEXT_PHOTOGRAPHS]
    pictures += [(name, Image.open(os.path.join(data, name)), "drawings") for name in DRAWINGS]
    pictures.append(("colour logo (tests/fixtures/logo.png)",
                     Image.open(os.path.join(source, "tests", "fixtures", "logo.png")), "drawings"))
    methods = [("auto", ["dither=auto"]), ("threshold", ["dither=none"]), ("Floyd-Steinberg", ["dither=floyd-steinberg"]),
               ("Atkinson", ["dither=atkinson"]), ("Bayer", ["dither=bayer"])]
    columns = [m[0] for m in methods] + ["%s %s" % (tool, kind) for kind, tool, _ in recipes]
    print("| picture | " + " | ".join(columns) + " | auto took |")
    print("|" + " --- |" * (len(columns) + 2))
    totals = {}
    for name, picture, group in pictures:
        rgb, k = shaped(picture, group != "drawings")
        reference = reference_light(rgb, k)
        cells, took = [], ""
        for label, settings in methods:
            screen, caption = ours(build, rgb, settings)
            rmse, kept = score(reference, screen)
            cells.append((label, rmse, kept))
            if label == "auto":
                took = caption
        with tempfile.TemporaryDirectory() as work:
            for kind, tool, command in recipes:
                picture_name = "%s.png" % kind
                rgb.save(os.path.join(work, picture_name))
                subprocess.run(["bash", "-c", command.replace("%s.jpg" % kind, picture_name)], cwd=work, check=True,
                               capture_output=True)
                rmse, kept = score(reference, screen_of_bitmap(build, os.path.join(work, "%s.bmp" % kind)))
                cells.append(("%s %s" % (tool, kind), rmse, kept))
        for label, rmse, kept in cells:
            if rmse is not None:
                totals.setdefault((group, label), []).append((rmse, kept))
        print("| %s | " % name + " | ".join("—" if r is None else "%.2f (%.2f)" % (r, kept) for _, r, kept in cells) +
              " | %s |" % took)
    print()
    print("| mean over | " + " | ".join(columns) + " |")
    print("|" + " --- |" * (len(columns) + 1))
    for group in ("photographs", "photographed text", "drawings"):
        row = []
        for label in columns:
            got = totals.get((group, label))
            row.append("—" if not got else "%.2f (%.2f)" % (np.mean([g[0] for g in got]), np.mean([g[1] for g in got])))
        print("| %s | " % group + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
