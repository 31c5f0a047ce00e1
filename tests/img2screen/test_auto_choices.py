#!/usr/bin/env python3
"""What `auto` takes on real pictures that Debian's packages ship: logos,
icons and drawings the threshold, photographs Floyd-Steinberg. Each picture
is fitted by img2screen --preview, whose first line names the method; a
package that is not installed is reported NOT RUN, and the whole suite is
skipped (77) when none is.

Usage: test_auto_choices.py IMG2SCREEN [SKIMAGE_DATA_DIR]
"""
import os
import subprocess
import sys

THRESHOLD = "threshold (auto: few tones)"
DITHER = "Floyd-Steinberg (auto: many tones)"

# (package, its folder, the picture, what auto takes), as measured on 17
# December 2026. The four marked "a person reads a logo" are logos and icons
# that a person would threshold and that auto still dithers: anti-aliased
# GIFs and a shaded icon, whose blends this rule sees as slopes.
ADWAITA = "/usr/share/icons/Adwaita"
PICTURES = [
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "Libxslt-Logo-180x168.gif", DITHER),  # a person reads a logo
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "Libxslt-Logo-90x34.gif", DITHER),  # a person reads a logo
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "redhat.gif", THRESHOLD),
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "smallfootonly.gif", DITHER),  # a person reads a logo
    ("cmake-data", "/usr/share/cmake-3.25/Templates/Windows", "Logo.png", THRESHOLD),
    ("cmake-data", "/usr/share/cmake-3.25/Templates/Windows", "SplashScreen.png", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "pwrdLogo200.gif", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "logoLarge.gif", THRESHOLD),
    ("adwaita-icon-theme", ADWAITA + "/512x512/places", "network-server.png", THRESHOLD),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "network-server.png", DITHER),  # a person reads a logo
    ("python3-skimage", None, "astronaut.png", DITHER),
    ("python3-skimage", None, "camera.png", DITHER),
    ("python3-skimage", None, "chelsea.png", DITHER),
    ("python3-skimage", None, "coffee.png", DITHER),
    ("python3-skimage", None, "coins.png", DITHER),
    ("python3-skimage", None, "moon.png", DITHER),
    ("python3-skimage", None, "brick.png", DITHER),
    ("python3-skimage", None, "grass.png", DITHER),
    ("python3-skimage", None, "rocket.jpg", DITHER),
    ("python3-skimage", None, "text.png", DITHER),
    ("python3-skimage", None, "page.png", DITHER),
    ("python3-skimage", None, "horse.png", THRESHOLD),
    ("python3-skimage", None, "logo.png", DITHER),  # transparent, shaded
]


def skimage_data(given):
    if given:
        return given
    for root in ("/usr/lib/python3/dist-packages/skimage/data",):
        if os.path.isdir(root):
            return root
    return None


def main():
    img2screen = sys.argv[1]
    skimage = skimage_data(sys.argv[2] if len(sys.argv) > 2 else None)
    failures, ran, missing = [], 0, set()
    for package, folder, name, expected in PICTURES:
        folder = folder or skimage
        path = os.path.join(folder, name) if folder else None
        if not path or not os.path.exists(path):
            missing.add(package)
            continue
        run = subprocess.run([img2screen, "--preview=blocks", "--color=never", path], capture_output=True)
        first = run.stdout.split(b"\n", 1)[0].decode()
        took = first.split("; one bit: ", 1)[1] if "; one bit: " in first else "?"
        ran += 1
        print(f"{package}: {name}: {took}")
        if run.returncode != 0 or took != expected:
            failures.append(f"{package}: {name}: took {took}, not {expected} (status {run.returncode})")
    for package in sorted(missing):
        print(f"NOT RUN: {package}'s pictures: the package is not installed")
    for f in failures:
        print("FAIL: " + f)
    if ran == 0:
        print("NOT RUN: none of the packages is installed")
        return 77
    print(f"{ran} pictures, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
