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

Then the refinement (`refine`, direct binary search) against the screen
without it, under eyes other than the one it minimises as well: Gaussians
of 0.7, 1 and 1.5 px and a Nasanen model of the eye; on photographs cropped
as above and also fitted (`scale=fit`, their own shape inside the screen,
measured over their own pixels); and flat greys, the worst difference of
the share of white from the grey's light over sRGB 0 to 255.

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
    r = int(np.ceil(3 * sigma))
    k = np.exp(-0.5 * (np.arange(-r, r + 1) / sigma) ** 2)
    k /= k.sum()
    p = np.pad(y, r, mode="reflect")
    p = np.apply_along_axis(lambda row: np.convolve(row, k, mode="valid"), 1, p)
    return np.apply_along_axis(lambda col: np.convolve(col, k, mode="valid"), 0, p)


def lstar(y):
    y = np.clip(y, 0, 1)
    f = np.where(y > (6 / 29) ** 3, np.cbrt(y), y / (3 * (6 / 29) ** 2) + 4 / 29)
    return 116 * f - 16


# Nasanen's contrast sensitivity, exp(-f / (c ln L + d)) in cycles per
# degree with c = 0.525, d = 3.91 at L = 11 cd/m2 (as halftoning papers take
# it), for the screen seen at 20 pixels a degree (0.35 mm pixels at 40 cm).
NASANEN_DECAY = 0.525 * np.log(11) + 3.91
PIXELS_PER_DEGREE = 20


def nasanen(y):
    r = 8
    p = np.pad(y, r, mode="reflect")
    fy = np.fft.fftfreq(p.shape[0])[:, None]
    fx = np.fft.fftfreq(p.shape[1])[None, :]
    f = np.hypot(fx, fy) * PIXELS_PER_DEGREE
    out = np.real(np.fft.ifft2(np.fft.fft2(p) * np.exp(-f / NASANEN_DECAY)))
    return out[r:-r, r:-r]


EYES = [("sigma 0.7", lambda y: blurred(y, 0.7)), ("sigma 1", blurred), ("sigma 1.5", lambda y: blurred(y, 1.5)),
        ("Nasanen", nasanen)]


def score(reference, screen_light, eye=blurred, inside=None):
    """The RMSE in L* of the two as `eye` sees them, over the pixels
    `inside` (a pair of slices) or all, and the light kept."""
    a, b = lstar(eye(reference)), lstar(eye(screen_light))
    if inside is not None:
        a, b, reference, screen_light = a[inside], b[inside], reference[inside], screen_light[inside]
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


def fitted(picture):
    """The picture on white, for the fitter to place with `fit`; its light
    as the screen's pixels average it, in linear light, on white around it;
    and the screen's slices it covers."""
    rgba = picture.convert("RGBA")
    white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    rgb = Image.alpha_composite(white, rgba).convert("RGB")
    w, h = rgb.size
    k = min(W / w, H / h)
    fw, fh = max(1, round(w * k)), max(1, round(h * k))
    x, y = (W - fw) // 2, (H - fh) // 2
    y_light = light(np.asarray(rgb)).astype(np.float32)
    reference = np.ones((H, W))
    reference[y:y + fh, x:x + fw] = np.asarray(Image.fromarray(y_light, "F").resize((fw, fh), Image.BOX))
    return rgb, reference, (slice(y, y + fh), slice(x, x + fw))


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
    methods = [("auto", ["dither=auto"]), ("auto, refine none", ["dither=auto", "refine=none"]),
               ("threshold", ["dither=none"]), ("Floyd-Steinberg", ["dither=floyd-steinberg"]),
               ("Floyd-Steinberg, refine none", ["dither=floyd-steinberg", "refine=none"]),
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
    refinement(build, pictures)
    flat_greys(build)


def refinement(build, pictures):
    """auto with and without the search, under every eye, and the change."""
    compared = [("auto, refine none", ["dither=auto", "refine=none"]), ("auto", ["dither=auto"])]
    totals = {}
    for name, picture, group in pictures:
        layouts = [(group, shaped(picture, group != "drawings"))]
        if group == "photographs" and not name.endswith("(drawn)"):
            layouts.append(("photographs, fitted", fitted(picture)))
        for layout, (rgb, *rest) in layouts:
            reference, inside = (reference_light(rgb, rest[0]), None) if len(rest) == 1 else rest
            for label, settings in compared:
                screen, _ = ours(build, rgb, settings + ["scale=fit"])
                for eye, see in EYES:
                    totals.setdefault((layout, label, eye), []).append(score(reference, screen, see, inside))
    print()
    print("| mean over | eye | auto, refine none | auto (refine search) | change |")
    print("| --- | --- | --- | --- | --- |")
    for layout in ("photographs", "photographs, fitted", "photographed text", "drawings"):
        for eye, _ in EYES:
            before, after = (np.mean([g[0] for g in totals[(layout, label, eye)]]) for label, _ in compared)
            kept = (np.mean([g[1] for g in totals[(layout, label, eye)]]) for label, _ in compared)
            print("| %s | %s | %.2f (%.3f) | %.2f (%.3f) | %+.1f %% |" % (
                layout, eye, before, next(kept), after, next(kept), 100 * (after - before) / before))


def flat_greys(build):
    """The worst |share of white - light| over flat sRGB greys 0 to 255."""
    print()
    print("| method | worst flat grey |")
    print("| --- | --- |")
    for label, settings in [("Floyd-Steinberg, refine none", ["dither=floyd-steinberg", "refine=none"]),
                            ("Floyd-Steinberg", ["dither=floyd-steinberg"])]:
        worst = 0.0
        for v in range(256):
            rgb = Image.new("RGB", (W, H), (v, v, v))
            screen, _ = ours(build, rgb, settings)
            worst = max(worst, abs(screen.mean() - float(light(np.array([[v, v, v]]))[0])))
        print("| %s | %.4f |" % (label, worst))


if __name__ == "__main__":
    main()
