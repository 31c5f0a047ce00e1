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

# (package, its folder, the picture, what auto takes): every picture of
# these folders, as measured on 17 December 2026. Those marked "dithered
# before" took Floyd-Steinberg under the rule of flat areas alone: logos
# and icons anti-aliased or with a shaded part (libxslt's badges, GNOME's
# foot, the shaded Adwaita devices, scikit-image's transparent logo), which
# the reading of paper and ink now takes. Photographs, textures and
# gradients stay dithered; so do most Adwaita folders, a flat blue on a
# lighter blue with no paper of their own, which a threshold makes a blot.
ADWAITA = "/usr/share/icons/Adwaita"
PICTURES = [
    ("python3-skimage", None, "astronaut.png", DITHER),
    ("python3-skimage", None, "block.png", THRESHOLD),
    ("python3-skimage", None, "brick.png", DITHER),
    ("python3-skimage", None, "bw_text.png", THRESHOLD),
    ("python3-skimage", None, "camera.png", DITHER),
    ("python3-skimage", None, "cell.png", DITHER),
    ("python3-skimage", None, "checker_bilevel.png", THRESHOLD),
    ("python3-skimage", None, "chelsea.png", DITHER),
    ("python3-skimage", None, "chessboard_GRAY.png", THRESHOLD),
    ("python3-skimage", None, "chessboard_RGB.png", THRESHOLD),
    ("python3-skimage", None, "clock_motion.png", DITHER),
    ("python3-skimage", None, "coffee.png", DITHER),
    ("python3-skimage", None, "coins.png", DITHER),
    ("python3-skimage", None, "color.png", DITHER),
    ("python3-skimage", None, "foo3x5x4indexed.png", THRESHOLD),
    ("python3-skimage", None, "grass.png", DITHER),
    ("python3-skimage", None, "gravel.png", DITHER),
    ("python3-skimage", None, "green_palette.png", THRESHOLD),
    ("python3-skimage", None, "horse.png", THRESHOLD),
    ("python3-skimage", None, "hubble_deep_field.jpg", DITHER),
    ("python3-skimage", None, "ihc.png", DITHER),
    ("python3-skimage", None, "logo.png", THRESHOLD),  # dithered before
    ("python3-skimage", None, "microaneurysms.png", DITHER),
    ("python3-skimage", None, "moon.png", DITHER),
    ("python3-skimage", None, "motorcycle_left.png", DITHER),
    ("python3-skimage", None, "motorcycle_right.png", DITHER),
    ("python3-skimage", None, "page.png", DITHER),
    ("python3-skimage", None, "palette_color.png", DITHER),
    ("python3-skimage", None, "palette_gray.png", DITHER),
    ("python3-skimage", None, "phantom.png", THRESHOLD),
    ("python3-skimage", None, "retina.jpg", DITHER),
    ("python3-skimage", None, "rocket.jpg", DITHER),
    ("python3-skimage", None, "text.png", DITHER),
    ("cmake-data", "/usr/share/cmake-3.25/Templates/Windows", "ApplicationIcon.png", THRESHOLD),
    ("cmake-data", "/usr/share/cmake-3.25/Templates/Windows", "Logo.png", THRESHOLD),
    ("cmake-data", "/usr/share/cmake-3.25/Templates/Windows", "SmallLogo.png", THRESHOLD),
    ("cmake-data", "/usr/share/cmake-3.25/Templates/Windows", "SmallLogo44x44.png", THRESHOLD),
    ("cmake-data", "/usr/share/cmake-3.25/Templates/Windows", "SplashScreen.png", THRESHOLD),
    ("cmake-data", "/usr/share/cmake-3.25/Templates/Windows", "StoreLogo.png", THRESHOLD),
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "Libxslt-Logo-180x168.gif", THRESHOLD),  # dithered before
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "Libxslt-Logo-90x34.gif", THRESHOLD),  # dithered before
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "contexts.gif", THRESHOLD),  # dithered before
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html/html", "home.png", THRESHOLD),
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html/html", "left.png", THRESHOLD),
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html/html", "right.png", THRESHOLD),
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html/html", "up.png", THRESHOLD),
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "node.gif", THRESHOLD),
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "object.gif", THRESHOLD),
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "processing.gif", THRESHOLD),  # dithered before
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "redhat.gif", THRESHOLD),
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "smallfootonly.gif", THRESHOLD),  # dithered before
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "stylesheet.gif", THRESHOLD),
    ("libxslt1-dev", "/usr/share/doc/libxslt1-dev/html", "templates.gif", THRESHOLD),
    ("adwaita-icon-theme", ADWAITA + "/48x48/devices", "audio-headphones.png", THRESHOLD),  # dithered before
    ("adwaita-icon-theme", ADWAITA + "/48x48/devices", "audio-headset.png", THRESHOLD),  # dithered before
    ("adwaita-icon-theme", ADWAITA + "/48x48/devices", "computer.png", THRESHOLD),
    ("adwaita-icon-theme", ADWAITA + "/48x48/devices", "drive-harddisk.png", DITHER),  # a person reads a drawing: shaded, its outline on white too faint
    ("adwaita-icon-theme", ADWAITA + "/48x48/devices", "drive-removable-media.png", THRESHOLD),
    ("adwaita-icon-theme", ADWAITA + "/48x48/devices", "input-gaming.png", THRESHOLD),
    ("adwaita-icon-theme", ADWAITA + "/48x48/devices", "media-optical.png", THRESHOLD),  # dithered before
    ("adwaita-icon-theme", ADWAITA + "/48x48/devices", "media-removable.png", THRESHOLD),
    ("adwaita-icon-theme", ADWAITA + "/48x48/devices", "printer-network.png", DITHER),  # a person reads a drawing: shaded over more than a fifth
    ("adwaita-icon-theme", ADWAITA + "/48x48/devices", "printer.png", THRESHOLD),  # dithered before
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-documents.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-download.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-drag-accept.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-music.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-open.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-pictures.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-publicshare.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-remote.png", THRESHOLD),  # dithered before
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-saved-search.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-templates.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder-videos.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "folder.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "network-server.png", THRESHOLD),  # dithered before
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "network-workgroup.png", THRESHOLD),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "start-here.png", THRESHOLD),  # dithered before
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "user-bookmarks.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "user-desktop.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "user-home.png", DITHER),
    ("adwaita-icon-theme", ADWAITA + "/48x48/places", "user-trash.png", THRESHOLD),
    ("adwaita-icon-theme", ADWAITA + "/512x512/places", "network-server.png", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "logo100.gif", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "logo64.gif", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "logoLarge.gif", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "logoMed.gif", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "pwrdLogo100.gif", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "pwrdLogo150.gif", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "pwrdLogo175.gif", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "pwrdLogo200.gif", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "pwrdLogo75.gif", THRESHOLD),
    ("tk8.6", "/usr/share/tcltk/tk8.6/images", "tai-ku.gif", THRESHOLD),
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
