#!/usr/bin/env python3
"""Times img2screen in one run against the fastest thumbnailer we know of
and against the ImageMagick recipe, each making the 144 x 40 screen of the
same file: a 12-megapixel JPEG (4000 x 3000) and a 4000 x 3000 PNG.
  - img2screen FILE (the document, output to /dev/null);
  - vipsthumbnail FILE -s 144x40 (Debian: libvips-tools), a PNG thumbnail;
  - convert FILE -background white -alpha remove -alpha off -resize 144x40
    -gravity center -extent 144x40 -threshold 50% -type bilevel BMP3:...,
    the recipe of bmp2screen(1).
Whole processes, each run RUNS times (default 5) after one to warm the
caches; the mean wall time and the peak memory (GNU time, Debian package
time) are shown, and img2screen's time against vipsthumbnail's.
bench_img2screen.py BUILD_DIR"""
import os
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(os.environ.get("RUNS", "5"))
img2screen = os.path.abspath(os.path.join(build, "img2screen"))


def measure(args, cwd):
    """Mean wall seconds over the runs and the peak memory in KiB as GNU time
    sees it (a child of this script would count the script's own memory)."""
    total = 0.0
    for run in range(runs + 1):
        start = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd, check=True)
        if run > 0:
            total += time.perf_counter() - start
    timed = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           text=True, cwd=cwd, check=True)
    return total / runs, int(timed.stderr.split()[-1])


with tempfile.TemporaryDirectory() as work:
    # A photograph-like picture: smooth tones and edges, no alpha.
    ppm = os.path.join(work, "photo.ppm")
    subprocess.run(["convert", "-seed", "12", "-size", "4000x3000", "plasma:fractal", "-blur", "0x3", ppm], check=True)
    subprocess.run(["cjpeg", "-quality", "90", "-outfile", os.path.join(work, "photo.jpg"), ppm], check=True)
    subprocess.run(["convert", ppm, os.path.join(work, "photo.png")], check=True)
    print("%-26s %12s %10s %12s %10s %12s %10s %8s" % ("file", "img2screen ms", "KiB", "vipsthumb ms", "KiB",
                                                      "convert ms", "KiB", "vs vips"))
    for name in ("photo.jpg", "photo.png"):
        ours = measure([img2screen, name], work)
        vips = measure(["vipsthumbnail", name, "-s", "144x40", "-o", "thumb.png"], work)
        im = measure(["convert", name, "-background", "white", "-alpha", "remove", "-alpha", "off", "-resize",
                      "144x40", "-gravity", "center", "-extent", "144x40", "-threshold", "50%", "-type", "bilevel",
                      "BMP3:recipe.bmp"], work)
        size = os.path.getsize(os.path.join(work, name)) // 1024
        print("%-26s %12.1f %10d %12.1f %10d %12.1f %10d %8.2f" % (
            "%s (%d KiB)" % (name, size), ours[0] * 1000, ours[1], vips[0] * 1000, vips[1], im[0] * 1000, im[1],
            ours[0] / vips[0]))
