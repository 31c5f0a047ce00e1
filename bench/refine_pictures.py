#!/usr/bin/python3
"""Renders four pictures as the fitter makes them one bit, Floyd-Steinberg
as it was (`refine=none`) above and refined by the search (the default)
below, each screen at 4x nearest neighbour, into doc/refine-NAME.png.

Usage: bench/refine_pictures.py BUILD_DIR [SKIMAGE_DATA_DIR]
Needs Pillow and NumPy (python3-pil, python3-numpy).
"""
import os
import sys

import numpy as np
from PIL import Image

import fit_quality as q

PICTURES = [("camera", "camera.png"), ("astronaut", "astronaut.png"), ("coins", "coins.png"), ("gradient", None)]


def main():
    build = os.path.abspath(sys.argv[1])
    data = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/python3/dist-packages/skimage/data"
    doc = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "doc")
    for name, file in PICTURES:
        if file:
            picture = Image.open(os.path.join(data, file))
        else:
            picture = Image.fromarray(np.tile(np.linspace(0, 255, 720), (200, 1)).astype(np.uint8)).convert("RGB")
        rgb, _ = q.shaped(picture, True)
        screens = [q.ours(build, rgb, ["dither=auto"] + extra)[0] for extra in (["refine=none"], [])]
        gap = np.full((2, q.W), 0.5)
        both = np.concatenate([screens[0], gap, screens[1]])
        image = Image.fromarray((both * 255).astype(np.uint8), "L")
        image.resize((4 * image.width, 4 * image.height), Image.NEAREST).save(
            os.path.join(doc, "refine-%s.png" % name), optimize=True)


if __name__ == "__main__":
    main()
