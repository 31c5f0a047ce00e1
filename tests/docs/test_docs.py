#!/usr/bin/env python3
"""Runs the commands the documents show a user, as printed, and checks what
they do.

- The recipes of bmp2screen(1)'s EXAMPLES (and the README's one, which must
  be among them), each in an empty folder holding only the picture it names
  (the committed colour logo), once as printed and once on the other format
  (.png and .jpg swapped): bmp2screen must convert the bitmap with no warning
  into a 144 x 40 document with ink where the logo is dark (logo_regions.py).
- The scripting forms of EXAMPLES (a pipe, a plain script, set -e, the
  makefile run by make) on a good bitmap and a bad one, and screen2bmp(1)'s
  EXAMPLES on the document. A command in EXAMPLES that nothing here runs is a
  failure.
- Every "$ ./build/..." block of README.md and doc/*.md shows what the
  command prints, and the README's other blocks are run here (the Run
  command, in a copy of the sources, on a machine without screen2bmp's
  parser or GoogleTest), are the Test command (workflow presets that test,
  the list .ci/run runs), are what another test runs as printed (the npm
  section: tests/npm/run.sh; the batch example: doc/README-windows.txt's,
  which tests/windows/run.sh runs), or are listed in NOT_RUN with the
  reason. Any other block fails the test.

- img2screen(1)'s EXAMPLES in a folder holding the committed logo and a
  photograph, and its scripts (the loop under set -e, the makefile rule) on
  good and bad pictures over yesterday's documents, which a failure must
  leave as they were, when IMG2SCREEN_EXE names the program (a build
  without it has no page of commands to run); its batch lines are
  tests/windows/run.sh's to run in Wine's cmd.
- The three programs' exit statuses: the same table in the README's Exit
  status and in every manual page's EXIT STATUS, and the programs' own.
- Every ./build/ command of the README, in order, in a fresh copy after its
  Quick start: each runs as printed, and none leaves a file outside build/.

Usage: test_docs.py SOURCE_DIR BMP2SCREEN [SCREEN2BMP]
Needs ImageMagick, netpbm, make and git (scripts/install-deps.sh).
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import socket
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import commands as docs  # noqa: E402

# Packages that the Run command must do without: screen2bmp's XML parser,
# GoogleTest and img2screen's libpng. Hidden from configuring through
# CMake's CMAKE_DISABLE_FIND_PACKAGE_<name>.
HIDDEN_PACKAGES = ["EXPAT", "GTest", "PNG"]
TOOLS = {"convert": "imagemagick", "anytopnm": "netpbm", "pngtopnm": "netpbm", "pnmtopng": "netpbm",
         "ppmtobmp": "netpbm", "make": "make", "git": "git"}
# README commands that no test runs as printed, and why.
NOT_RUN = {
    "cmake -S . -B build-release -DBMP2SCREEN_TESTS=OFF && cmake --build build-release -j2 && cmake --install "
    "build-release --prefix /usr/local": "installs into /usr/local; tests/package/test_package.sh installs the package",
    "cmake -S . -B build-release -DBMP2SCREEN_TESTS=OFF && cmake --build build-release -j2 && (cd build-release && "
    "cpack -G DEB) && sudo dpkg -i build-release/bmp2screen_*.deb":
    "installs the package; tests/package/test_package.sh builds it with cpack from build/ and installs it",
    "cmake --workflow --preset wasm && cmake --workflow --preset win32":
    "builds WebAssembly and Windows; checked here to make the ZIP with the page, as the win32-test workflow's does",
}
# The README's section on serving the document, and the port it shows.
SERVING = "Getting it onto the phones"
LOGO_REGIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "logo_regions.py")


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def run(command, cwd, env=None, stdin=None, shell="bash"):
    """COMMAND as a shell runs it; gives (status, stdout bytes, stderr text)."""
    argv = [shell, "-euo", "pipefail", "-c", command] if shell == "bash" else [shell, "-c", command]
    p = subprocess.run(argv, cwd=cwd, env=env, stdin=stdin, capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


def screen_rows(document):
    """A 144 x 40 document's rows from the top, each a tuple of its pixels (1 for ink)."""
    hex_text = re.search(rb">([0-9a-f]+)</Image>", document).group(1).decode()
    columns = [bytes.fromhex(hex_text[c * 10:(c + 1) * 10]) for c in range(144)]
    return [tuple(column[y // 8] >> (7 - y % 8) & 1 for column in columns) for y in range(40)]


def inked(rows):
    return any(any(row) for row in rows)


def shows_logo(document):
    p = subprocess.run([sys.executable, LOGO_REGIONS], input=document, capture_output=True)
    return p.returncode == 0, p.stderr.decode(errors="replace").strip()


class Docs:
    def __init__(self, source, bmp2screen, screen2bmp, work):
        self.source, self.bmp2screen, self.screen2bmp, self.work = source, bmp2screen, screen2bmp, work
        self.readme = os.path.join(source, "README.md")
        self.img2screen = os.environ.get("IMG2SCREEN_EXE") or None
        self.pages = {name: os.path.join(source, "doc", name + ".1.in") for name in ("bmp2screen", "screen2bmp")}
        if self.img2screen:
            self.pages["img2screen"] = os.path.join(source, "doc", "img2screen.1.in")
        self.examples = {name: [c for b in docs.blocks_of(path) for c in docs.commands(b)]
                         for name, path in self.pages.items()}
        self.ran = set()  # the EXAMPLES commands run so far
        # The programs on the PATH, as a user who installed them has them.
        self.bin = os.path.join(work, "bin")
        os.mkdir(self.bin)
        os.symlink(bmp2screen, os.path.join(self.bin, "bmp2screen"))
        if screen2bmp:
            os.symlink(screen2bmp, os.path.join(self.bin, "screen2bmp"))
        if self.img2screen:
            os.symlink(self.img2screen, os.path.join(self.bin, "img2screen"))
        self.env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])

    def convert(self, bitmap):
        p = subprocess.run([self.bmp2screen, bitmap], capture_output=True)
        return p.returncode, p.stdout, p.stderr.decode(errors="replace")

    # The recipes.
    def recipes(self):
        readme = [cs[0] for b in docs.blocks_of(self.readme) if b.info == "sh"
                  for cs in [docs.commands(b)] if len(cs) == 1 and docs.is_recipe(cs[0])]
        page = [c for c in self.examples["bmp2screen"] if docs.is_recipe(c)]
        check(page, "bmp2screen(1) EXAMPLES shows no recipe from a colour picture")
        for recipe in readme:
            check(recipe in page, "the README's recipe is not the manual page's: " + recipe)
        # anytopnm drops transparency; the page says what to begin with for a
        # transparent PNG, and that variant runs on the transparent logo.
        mix = "pngtopnm -mix -background=white logo.png"
        check(mix in docs.unroff(open(self.pages["bmp2screen"]).read()), "bmp2screen(1) no longer shows " + mix)
        variants = [r.replace("anytopnm logo.png", mix) for r in page if "anytopnm logo.png" in r]
        check(variants, "bmp2screen(1) shows no anytopnm recipe for logo.png")

        # The logo as a photograph would come: flattened on white, as JPEG and
        # as an opaque PNG. Recipes that lay transparency on white take the
        # committed logo itself, whose surround is transparent (black beneath).
        self.logo = os.path.join(self.source, "tests", "fixtures", "logo.png")
        self.turned_logo = os.path.join(self.source, "tests", "fixtures", "logo-exif6.jpg")
        for out, extra in (("logo.jpg", ["-quality", "92"]), ("logo-opaque.png", [])):
            subprocess.run(["convert", self.logo, "-background", "white", "-alpha", "remove", "-alpha", "off"] + extra +
                           [os.path.join(self.work, out)], check=True)
        n = 0
        for recipe in page:
            n += 1
            self.run_recipe(str(n), recipe)
            other = re.sub(r"\b([\w-]+)\.png\b", r"\1.JPG_", recipe)
            other = re.sub(r"\b([\w-]+)\.jpg\b", r"\1.png", other).replace(".JPG_", ".jpg")
            self.run_recipe("%d-other" % n, other)
            self.ran.add(recipe)
        for recipe in variants:
            n += 1
            self.run_recipe(str(n), recipe)
        return n, len(readme)

    def run_recipe(self, name, recipe):
        folder = os.path.join(self.work, "recipe-" + name)
        os.mkdir(folder)
        picture = re.search(r"[^ ]+\.(png|jpg)", recipe)[0]
        if picture.endswith(".jpg") and recipe.startswith("convert "):
            # As a phone stores it: turned a quarter, with its EXIF
            # orientation; a recipe that ignores it draws the logo on its side.
            shutil.copy(self.turned_logo, os.path.join(folder, picture))
        elif picture.endswith(".jpg"):
            # netpbm ignores the EXIF orientation, as bmp2screen(1) says: its
            # recipes are for a picture stored upright, and draw a turned one
            # on its side.
            shutil.copy(os.path.join(self.work, "logo.jpg"), os.path.join(folder, picture))
            if not hasattr(self, "checked_netpbm_turns"):
                check("netpbm ignores the EXIF orientation" in docs.unroff(open(self.pages["bmp2screen"]).read()),
                      "bmp2screen(1) no longer says that netpbm ignores the EXIF orientation")
                sideways = os.path.join(self.work, "recipe-%s-turned" % name)
                os.mkdir(sideways)
                shutil.copy(self.turned_logo, os.path.join(sideways, picture))
                status, _, err = run(recipe, sideways)
                check(status == 0, "recipe %s failed (%d) on a turned JPEG: %s" % (name, status, err))
                document = self.convert(glob.glob(os.path.join(sideways, "*.bmp"))[0])[1]
                check(not shows_logo(document)[0], "recipe %s turns a JPEG upright: bmp2screen(1) says netpbm "
                                                   "does not" % name)
                self.checked_netpbm_turns = True
        elif re.search(r"-alpha remove|-mix", recipe):
            shutil.copy(self.logo, os.path.join(folder, picture))
        else:
            shutil.copy(os.path.join(self.work, "logo-opaque.png"), os.path.join(folder, picture))
        print("recipe %s: %s" % (name, recipe))
        status, _, err = run(recipe, folder)
        check(status == 0, "recipe %s failed (%d): %s" % (name, status, err))
        bitmaps = glob.glob(os.path.join(folder, "*.bmp"))
        check(len(bitmaps) == 1, "recipe %s made no single .bmp: %s" % (name, bitmaps))
        status, document, err = self.convert(bitmaps[0])
        check(status == 1, "recipe %s: bmp2screen exited with %d" % (name, status))
        check(err == "", "recipe %s: bmp2screen warned: %s" % (name, err))
        good, why = shows_logo(document)
        check(good, "recipe %s: the document does not show the logo: %s" % (name, why))
        if not hasattr(self, "good_bitmap"):
            self.good_bitmap = bitmaps[0]

    # The scripting forms, each as printed where logo.bmp lies, on a good
    # bitmap and on a bad one.
    def scripting(self):
        shown = self.examples["bmp2screen"]
        folder = os.path.join(self.work, "scripting")
        os.mkdir(folder)

        # A document the phones read already, which a failure must leave as it was.
        served = b"<KivrelIPPhoneImageScreen>served before</KivrelIPPhoneImageScreen>\n"

        def each_case(what, command, want_good, want_bad, after=None, keeps_served=False):
            for case in ("good", "bad"):
                for f in os.listdir(folder):
                    os.remove(os.path.join(folder, f))
                if keeps_served:
                    open(os.path.join(folder, "logo.xml"), "wb").write(served)
                if case == "good":
                    shutil.copy(self.good_bitmap, os.path.join(folder, "logo.bmp"))
                else:
                    open(os.path.join(folder, "logo.bmp"), "w").write("not a bitmap, but long enough\n")
                status = subprocess.run(command, cwd=folder, env=self.env, capture_output=True).returncode
                want = want_good if case == "good" else want_bad
                check(status == want, "%s exited with %d on a %s bitmap, not %d" % (what, status, case, want))
                if case == "good":
                    good, why = shows_logo(open(os.path.join(folder, "logo.xml"), "rb").read())
                    check(good, "%s gave no logo: %s" % (what, why))
                elif keeps_served:
                    check(open(os.path.join(folder, "logo.xml"), "rb").read() == served,
                          "%s left the served logo.xml other than it was after a failure" % what)
                if after:
                    after(case)

        forms = [("the pipe", "bmp2screen -o logo.xml - < logo.bmp", "%s", 1, 255),
                 ("the plain script", "bmp2screen -o logo.xml logo.bmp; test $? -eq 1", "%s", 0, 1),
                 # Under set -e the script goes on past the conversion only when it succeeded.
                 ("the set -e script", "bmp2screen -o logo.xml logo.bmp || test $? -eq 1",
                  "set -e\n%s\necho converted > done", 0, 1)]
        for what, command, script, want_good, want_bad in forms:
            check(command in shown, "bmp2screen(1) EXAMPLES no longer shows: " + command)
            went_on = (lambda case: check(os.path.exists(os.path.join(folder, "done")) == (case == "good"),
                                          "the set -e script went on after a failure, or stopped after a success")
                       if "set -e" in script else None)
            each_case(what, ["sh", "-c", script % command], want_good, want_bad, went_on, keeps_served=True)
            self.ran.add(command)

        # The makefile as printed, run by make; a failure must leave no logo.xml.
        rules = [b.text for b in docs.blocks_of(self.pages["bmp2screen"]) if b.text.startswith(".DELETE_ON_ERROR:")]
        check(len(rules) == 1 and "\n\tbmp2screen " in rules[0], "bmp2screen(1) shows no makefile rule with a tab")
        makefile = os.path.join(self.work, "Makefile")
        open(makefile, "w").write(rules[0])

        def left_nothing(case):
            if case == "bad":
                check(not os.path.exists(os.path.join(folder, "logo.xml")),
                      "the makefile left logo.xml behind after a failure")

        each_case("the makefile", ["make", "-s", "-f", makefile], 0, 2, left_nothing)
        shutil.copy(self.good_bitmap, os.path.join(folder, "logo.bmp"))
        subprocess.run(["make", "-s", "-f", makefile], cwd=folder, env=self.env, check=True, capture_output=True)
        old = os.path.getmtime(os.path.join(folder, "logo.xml")) - 3600
        os.utime(os.path.join(folder, "logo.bmp"), (old, old))
        again = subprocess.run(["make", "-f", makefile], cwd=folder, env=self.env, capture_output=True, text=True)
        check(again.stdout.strip() == "make: 'logo.xml' is up to date.", "the makefile does not keep logo.xml up to date")
        self.ran.update(docs.commands(docs.Block("", rules[0], "", 0)))

    # screen2bmp(1)'s EXAMPLES, in a folder holding the logo's document.
    def screen2bmp_examples(self):
        shown = self.examples["screen2bmp"]
        check(shown, "screen2bmp(1) EXAMPLES shows no command")
        check(self.screen2bmp, "the manual page shows screen2bmp, and this build has none "
                               "(configure with -DBMP2SCREEN_SCREEN2BMP=ON)")
        folder = os.path.join(self.work, "screen2bmp")
        os.mkdir(folder)
        _, document, _ = self.convert(self.good_bitmap)
        xml = os.path.join(folder, "logo.xml")

        def direct(*options):
            return subprocess.run([self.screen2bmp, *options, xml], capture_output=True, check=True).stdout

        for command in shown:
            open(xml, "wb").write(document)
            status, out, err = run(command, folder, env=self.env)
            check(status == 0 and err == "", "%s exited with %d: %s" % (command, status, err))
            if command == "screen2bmp --preview logo.xml":
                check(out == direct("--preview") and out.startswith(b"144 x 40, fits"),
                      command + " does not draw the logo's preview")
            elif command in ("screen2bmp --preview=braille logo.xml", "screen2bmp --preview=braille logo.xml > logo.txt"):
                drawn = open(os.path.join(folder, "logo.txt"), "rb").read() if "logo.txt" in command else out
                lines = drawn.decode().split("\n")
                check(drawn == direct("--preview=braille") and lines[0].startswith("144 x 40, fits") and
                      len(lines) == 12 and all(len(l) == 72 and all("\u2800" <= c <= "\u28ff" for c in l)
                                               for l in lines[1:11]),
                      command + " does not draw the logo in braille, 72 x 10")
            elif command == "screen2bmp logo.xml > logo.bmp":
                check(self.convert(os.path.join(folder, "logo.bmp"))[1] == document,
                      command + ": bmp2screen does not give the document back")
            elif command == "screen2bmp --pbm logo.xml | pnmtopng > logo.png":
                back = run("pngtopnm logo.png | ppmtobmp -bpp 1 > back.bmp", folder)
                check(back[0] == 0 and self.convert(os.path.join(folder, "back.bmp"))[1] == document,
                      command + ": the PNG does not hold the document's picture")
            else:
                continue
            self.ran.add(command)

    # img2screen(1)'s EXAMPLES, in a folder holding the committed logo (its
    # surround transparent) and a photograph stored as a phone does, turned a
    # quarter with its EXIF orientation: shown, its left half is dark and its
    # right half light.
    def img2screen_examples(self):
        if not self.img2screen:
            return
        shown = self.examples["img2screen"]
        check(shown, "img2screen(1) EXAMPLES shows no command")
        folder = os.path.join(self.work, "img2screen")
        os.mkdir(folder)
        shutil.copy(os.path.join(self.source, "tests", "fixtures", "logo.png"), os.path.join(folder, "logo.png"))
        shutil.copy(os.path.join(self.source, "tests", "fixtures", "photo-exif6.jpg"), os.path.join(folder, "photo.jpg"))
        logo_document = subprocess.run([self.img2screen, os.path.join(folder, "logo.png")], capture_output=True,
                                       check=True).stdout

        def is_document(path):
            return re.fullmatch(rb"<KivrelIPPhoneImageScreen>\n<Image height=\"40\" width=\"144\">[0-9a-f]{1440}"
                                rb"</Image>\n</KivrelIPPhoneImageScreen>\n", open(path, "rb").read()) is not None

        scripted = {c for b in docs.blocks_of(self.pages["img2screen"]) if self.is_script(b.text)
                    for c in docs.commands(b)}
        for command in shown:
            if command in scripted:
                continue  # img2screen_scripting
            status, out, err = run(command, folder, env=self.env)
            check(status == 0 and err == "", "%s exited with %d: %s" % (command, status, err))
            where = lambda name: os.path.join(folder, name)  # noqa: E731
            if command == "img2screen -o logo.xml logo.png":
                good, why = shows_logo(open(where("logo.xml"), "rb").read())
                check(good, command + " does not give the logo: " + why)
            elif command == "img2screen --preview logo.png":
                check(out.startswith(b"144 x 40, fits") and len(out.decode().split("\n")) == 22,
                      command + " does not draw the screen in blocks")
                if self.screen2bmp:
                    xml = where("shown.xml")
                    open(xml, "wb").write(logo_document)
                    # Its first line ends with how the logo was made one bit.
                    shown = subprocess.run([self.screen2bmp, "--preview", xml], capture_output=True).stdout
                    first, rest = shown.split(b"\n", 1)
                    check(out == first + b"; one bit: threshold (auto: few tones)\n" + rest,
                          command + " is not screen2bmp's preview of the document")
            elif command == "img2screen --dither=atkinson --background=black -o photo.xml photo.jpg":
                check(is_document(where("photo.xml")), command + " made no 144 x 40 document")
            elif command == "convert photo.jpg -auto-orient -crop 50%x100%+0+0 png:- | img2screen -o left.xml":
                # The shown left half, 320 x 480, fits as 27 x 40 in the
                # middle, all dark; the stored one would be a 15 x 40 strip,
                # half light.
                rows = screen_rows(open(where("left.xml"), "rb").read())
                check(is_document(where("left.xml")) and all(all(row[60:84]) for row in rows)
                      and not inked([row[:50] + row[94:] for row in rows]),
                      command + " does not give the photograph's dark left half, upright")
            elif command == 'img2screen --font=spleen-8x16 --text "Help desk" --text "Dial 4410" -o help.xml':
                # Two lines of 16 rows in the middle: ink on rows 4 to 35 only.
                rows = screen_rows(open(where("help.xml"), "rb").read())
                check(is_document(where("help.xml")) and inked(rows[4:36]) and not inked(rows[:4] + rows[36:]),
                      command + " does not give two lines of text in the middle")
            elif command == 'img2screen --text="Dial 4410 for help" --text-layout=below logo.png -o logo.xml':
                # The logo fitted into rows 0 to 28, a row of paper, and the
                # caption's 10 rows as the text alone sets them at the bottom.
                rows = screen_rows(open(where("logo.xml"), "rb").read())
                alone = screen_rows(subprocess.run([self.img2screen, "--text=Dial 4410 for help", "--text-place=bottom"],
                                                   capture_output=True, check=True).stdout)
                check(inked(rows[:29]) and not inked(rows[29:30]) and rows[30:] == alone[30:] and inked(rows[30:])
                      and rows != screen_rows(logo_document), command + " does not set the caption under the logo")
            elif command == "img2screen --bmp logo.png > logo.bmp":
                check(self.convert(where("logo.bmp"))[1] == logo_document,
                      command + ": bmp2screen does not give img2screen's document")
            else:
                continue
            self.ran.add(command)

    # img2screen(1)'s scripting forms, each as printed, in a folder whose
    # serve/ holds yesterday's documents: on good pictures each is replaced
    # by the picture's screen; where a picture is bad the run fails (status
    # 1 for the shell, 2 for make) and its document stays as it was, never
    # emptied. The batch line is Windows' (tests/windows/run.sh runs it in
    # Wine's cmd).
    @staticmethod
    def is_script(text):
        """A block of img2screen(1) that is a script: a loop under set -e, a
        makefile rule, a batch line."""
        return (text.startswith("set -e\n") or re.match(r"[\w/.]+\.xml: ", text)
                or text.rstrip().endswith("\nif errorlevel 1 exit /b 1"))

    def img2screen_scripting(self):
        if not self.img2screen:
            return
        page = self.pages["img2screen"]
        blocks = [b for b in docs.blocks_of(page) if self.is_script(b.text)]
        loops = [b.text for b in blocks if b.text.startswith("set -e\n")]
        check(len(loops) == 1 and "img2screen -o " in loops[0], "img2screen(1) shows no loop under set -e with -o")
        rules = [b.text for b in blocks if re.match(r"[\w/.]+\.xml: ", b.text)]
        check(len(rules) == 1 and "\n\timg2screen -o " in rules[0], "img2screen(1) shows no makefile rule with -o")
        batch = [b for b in blocks if b.text.rstrip().endswith("\nif errorlevel 1 exit /b 1")]
        check(len(blocks) == len(loops) + len(rules) + len(batch), "img2screen(1) shows a script nothing runs")
        check(len(batch) == 1 and batch[0].text.startswith("img2screen -o "), "img2screen(1) shows no batch lines with -o")
        check("doc/img2screen.1.in" in open(os.path.join(self.source, "tests", "windows", "run.sh")).read(),
              "tests/windows/run.sh does not run img2screen(1)'s batch line")
        folder = os.path.join(self.work, "img2screen-scripting")
        logo = os.path.join(self.source, "tests", "fixtures", "logo.png")
        old = b"<KivrelIPPhoneImageScreen>\n<Image height=\"1\" width=\"1\">00</Image>\n</KivrelIPPhoneImageScreen>\n"
        logo_document = subprocess.run([self.img2screen, logo], capture_output=True, check=True).stdout

        def each_case(what, argv, names, want_bad):
            for case in ("good", "bad"):
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(os.path.join(folder, "serve"))
                for name in names:
                    shutil.copy(logo, os.path.join(folder, name + ".png"))
                    open(os.path.join(folder, "serve", name + ".xml"), "wb").write(old)
                    os.utime(os.path.join(folder, "serve", name + ".xml"), (0, 0))
                if case == "bad":
                    open(os.path.join(folder, names[0] + ".png"), "w").write("not a picture\n")
                p = subprocess.run(argv, cwd=folder, env=self.env, capture_output=True)
                want = 0 if case == "good" else want_bad
                check(p.returncode == want, "%s exited with %d on a %s picture, not %d: %s"
                      % (what, p.returncode, case, want, p.stderr.decode(errors="replace")))
                for name in names:
                    got = open(os.path.join(folder, "serve", name + ".xml"), "rb").read()
                    if case == "good":
                        check(got == logo_document, "%s did not write serve/%s.xml" % (what, name))
                    elif name == names[0]:
                        check(got == old, "%s emptied or changed serve/%s.xml on a failure" % (what, name))
                left = [f for f in os.listdir(os.path.join(folder, "serve")) if not f.endswith(".xml")]
                check(not left, "%s left %s in serve/" % (what, left))

        each_case("the set -e loop", ["sh", "-c", loops[0]], ["a-logo", "b-logo"], 1)
        makefile = os.path.join(self.work, "img2screen.mk")
        open(makefile, "w").write(rules[0])
        each_case("the makefile rule", ["make", "-s", "-f", makefile], ["logo"], 2)
        self.ran.update(docs.commands(docs.Block("", loops[0], "", 0)))
        self.ran.update(docs.commands(docs.Block("", rules[0], "", 0)))
        self.ran.update(docs.commands(batch[0]))

    # The three programs' statuses, side by side in the README's Exit status
    # and in the EXIT STATUS of every manual page, all the same table, and
    # the programs' own: each run on what it takes and on what it refuses.
    def statuses(self):
        def table(rows):
            found = {}
            for row in rows:
                cells = [c.strip().strip("`") for c in row.strip().strip("|").split("|")] if "|" in row else row.split(None, 2)
                if len(cells) == 3 and cells[0] in ("bmp2screen", "img2screen", "screen2bmp"):
                    found[cells[0]] = (int(cells[1]), int(cells[2].split()[0]))
            return found

        readme = open(self.readme).read()
        section = readme[readme.index("## Exit status"):]
        section = section[:section.index("\n## ", 1)]
        shown = {"README.md": table(section.splitlines())}
        for name, path in self.pages.items():
            blocks = docs.roff_blocks(open(path).read(), "EXIT STATUS")
            shown["%s(1)" % name] = table([l for b in blocks for l in b.text.splitlines()])
        programs = {"bmp2screen": self.bmp2screen, "screen2bmp": self.screen2bmp, "img2screen": self.img2screen}
        for where, found in shown.items():
            check(set(found) == set(programs), "%s gives the statuses of %s, not of all three programs side by side"
                  % (where, sorted(found)))
            check(found == shown["README.md"], "%s and README.md give other statuses: %s, %s"
                  % (where, found, shown["README.md"]))
        check(self.img2screen and self.screen2bmp, "the statuses need all three programs built")
        logo = os.path.join(self.source, "tests", "fixtures", "logo.png")
        _, document, _ = self.convert(self.good_bitmap)
        xml = os.path.join(self.work, "statuses.xml")
        open(xml, "wb").write(document)
        good = {"bmp2screen": self.good_bitmap, "img2screen": logo, "screen2bmp": xml}
        for name, program in programs.items():
            success, failure = shown["README.md"][name]
            runs = [("a good file", [good[name]], success, subprocess.DEVNULL),
                    ("a bad file", [self.readme], failure, subprocess.DEVNULL),
                    ("--help", ["--help"], success, subprocess.DEVNULL),
                    ("--version", ["--version"], success, subprocess.DEVNULL)]
            for what, args, want, out in runs:
                got = subprocess.run([program] + args, stdout=out, stderr=subprocess.DEVNULL).returncode
                check(got == want & 0xFF, "%s on %s ends with %d, where the documents say %d" % (name, what, got, want))

    # Serving the document as the README and bmp2screen(1) print it:
    # Python's server in a folder holding logo.xml, then curl, whose answer
    # must be the document with an XML content type.
    def serving(self):
        blocks = [b for b in docs.blocks_of(self.readme) if b.heading.startswith(SERVING)]
        shown = [c for b in blocks if b.info == "sh" for c in docs.commands(b)]
        check(len(shown) == 2 and shown[0].startswith("python3 -m http.server ") and shown[1].startswith("curl "),
              "README.md's %r shows no server and curl command: %s" % (SERVING, shown))
        server, fetch = shown
        for command in shown:
            check(command in self.examples["bmp2screen"], "bmp2screen(1) EXAMPLES does not show: " + command)
        port = int(server.split()[-1])
        folder = os.path.join(self.work, "served")
        os.mkdir(folder)
        _, document, _ = self.convert(self.good_bitmap)
        open(os.path.join(folder, "logo.xml"), "wb").write(document)
        with socket.socket() as probe:
            check(probe.connect_ex(("127.0.0.1", port)) != 0,
                  "port %d is taken on this machine: the printed server command cannot run" % port)
        started = subprocess.Popen(["bash", "-c", "exec " + server], cwd=folder, env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):  # until it listens, at most 10 s
                with socket.socket() as probe:
                    if probe.connect_ex(("127.0.0.1", port)) == 0:
                        break
                check(started.poll() is None, "%s ended at once" % server)
                time.sleep(0.1)
            status, out, err = run(fetch, folder, env=self.env)
        finally:
            started.terminate()
            started.wait()
        head, _, body = out.partition(b"\r\n\r\n")
        lines = head.decode(errors="replace").split("\r\n")
        check(status == 0 and lines[0].endswith(" 200 OK"), "%s failed: %d %s" % (fetch, status, lines[0]))
        types = [l.split(":", 1)[1].strip() for l in lines[1:] if l.lower().startswith("content-type:")]
        check(types in (["application/xml"], ["text/xml"]), "%s gave the content type %s" % (fetch, types))
        check(body == document, fetch + " did not give the document")
        readme = open(self.readme).read()
        check("Content-type: " + types[0] in readme, "README.md does not say the content type the server gives")
        self.ran.update(shown)

    # The README's Windows command: workflow presets that make the ZIP with
    # the page in it, as the Windows workflows do.
    def windows_command(self):
        command = "cmake --workflow --preset wasm && cmake --workflow --preset win32"
        check(command in [c for b in docs.blocks_of(self.readme) if b.info == "sh" for c in docs.commands(b)],
              "README.md no longer shows the Windows command: " + command)
        presets = json.load(open(os.path.join(self.source, "CMakePresets.json")))
        configure = {p["name"]: p for p in presets["configurePresets"]}

        def variables(name):
            p = configure[name]
            inherited = p.get("inherits", [])
            found = {}
            for parent in [inherited] if isinstance(inherited, str) else inherited:
                found.update(variables(parent))
            found.update(p.get("cacheVariables", {}))
            return found

        flows = {w["name"]: w for w in presets["workflowPresets"]}
        win32 = flows["win32"]["steps"]
        check(any(s["type"] == "package" for s in win32), "the win32 workflow makes no package")
        page = variables(win32[0]["name"]).get("BMP2SCREEN_PAGE", "")
        wasm = configure[flows["wasm"]["steps"][0]["name"]]
        check(page == wasm["binaryDir"] + "/web/index.html",
              "the win32 workflow's ZIP does not take the page that the wasm workflow makes: %r" % page)

    def nothing_left_unrun(self):
        for name, shown in self.examples.items():
            unrun = [c for c in shown if c not in self.ran]
            check(not unrun, "%s(1) EXAMPLES shows commands that nothing tests: %s" % (name, unrun))

    # "$ ./build/..." blocks, run in a copy of the top folder whose build/ is
    # this build: each shows in a terminal (standard output and standard
    # error) the rest of its block.
    def shown_outputs(self):
        folder = os.path.join(self.work, "top")
        os.mkdir(folder)
        for entry in os.listdir(self.source):
            if entry != "build":
                os.symlink(os.path.join(self.source, entry), os.path.join(folder, entry))
        os.symlink(os.path.dirname(self.bmp2screen), os.path.join(folder, "build"))
        paths = [self.readme] + sorted(glob.glob(os.path.join(self.source, "doc", "*.md")))
        shown = [(path, s) for path in paths for s in docs.shown_outputs(docs.blocks_of(path))]
        check(shown, "README.md shows no command with its output")
        for path, (command, output, block) in shown:
            if "screen2bmp" in command:
                check(self.screen2bmp, "%s:%d shows screen2bmp, and this build has none" % (path, block.line))
            out = subprocess.run(["bash", "-c", command], cwd=folder, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT).stdout
            check(out.decode(errors="replace") == output,
                  "%s:%d: '%s' does not print what the block shows" % (os.path.relpath(path, self.source), block.line,
                                                                      command))
        return len(shown)

    # Every block of the README is run here, is what another test runs, or
    # is listed in NOT_RUN; every block of doc/*.md is run here.
    def readme_blocks(self):
        text = open(self.readme).read()
        ran = {docs.labelled_command(text, "Run"), docs.labelled_command(text, "Picture")}
        windows = docs.indented_example(open(os.path.join(self.source, "doc", "README-windows.txt")).read(),
                                        "In a batch file")
        not_run = []
        for block in docs.blocks_of(self.readme):
            where = "README.md:%d" % block.line
            cs = docs.commands(block)
            if block.text.startswith("$ "):
                continue  # shown_outputs
            if block.heading.startswith("Node and the browser"):
                continue  # tests/npm/run.sh runs these as printed
            if block.heading.startswith(SERVING):
                continue  # serving
            if block.info == "bat":
                # tests/windows/run.sh runs the Windows README's batch example in Wine's cmd.
                check(block.text == windows, where + ": the batch example is not doc/README-windows.txt's")
                continue
            if block.info == "sh" and len(cs) == 1 and (cs[0] in ran or docs.is_recipe(cs[0])):
                continue  # the Run and Picture commands run in a fresh copy; recipes by recipes()
            if block.info == "sh" and len(cs) == 1 and cs[0].startswith("./build/"):
                continue  # run_command runs these in order after the Quick start
            if block.info == "sh" and self.is_test_command(cs, where):
                continue
            if block.info == "sh" and len(cs) == 1 and cs[0] in NOT_RUN:
                not_run.append("%s: %s" % (cs[0].split(" && ")[-1], NOT_RUN[cs[0]]))
                continue
            raise Failed(where + ": a block that nothing tests: " + block.text.strip())
        for line in not_run:
            print("not run here: " + line)
        # doc/*.md: only blocks shown with their output, which shown_outputs runs.
        for path in sorted(glob.glob(os.path.join(self.source, "doc", "*.md"))):
            for block in docs.blocks_of(path):
                check(block.text.startswith("$ "), "%s:%d: a block that nothing tests: %s"
                      % (os.path.relpath(path, self.source), block.line, block.text.strip()))

    # Every ./build/ command of the README, in the order printed, in the
    # fresh copy after its Quick start: each runs as printed (a block shown
    # with its output prints that output; any other succeeds with nothing on
    # standard error), and together they leave no file but in build/.
    def build_commands_in_order(self, fresh, files):
        ran = 0
        for block in docs.blocks_of(self.readme):
            cs = docs.commands(block)
            where = "README.md:%d" % block.line
            if block.text.startswith("$ ./build/"):
                command, _, output = block.text.partition("\n")
                out = subprocess.run(["bash", "-c", command[2:]], cwd=fresh, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT).stdout
                check(out.decode(errors="replace") == output,
                      "%s: '%s' in the fresh copy does not print what the block shows" % (where, command[2:]))
            elif block.info == "sh" and cs and cs[0].startswith("./build/"):
                check(len(cs) == 1, where + ": a block of more than one ./build/ command")
                status, out, err = run(cs[0], fresh, shell="sh")
                want = 1 if cs[0].startswith("./build/bmp2screen ") else 0
                check(status == want and err == "", "%s: %s in the fresh copy exited with %d: %s"
                      % (where, cs[0], status, err))
            else:
                continue
            ran += 1
        check(ran >= 5, "README.md shows %d ./build/ commands: the docs test finds them no longer" % ran)
        tracked = {f for f in files.decode().split("\0") if f}
        stray = sorted(os.path.relpath(os.path.join(top, f), fresh)
                       for top, dirs, names in os.walk(fresh)
                       for f in names if not os.path.relpath(os.path.join(top, f), fresh).startswith("build/")
                       and os.path.relpath(os.path.join(top, f), fresh) not in tracked)
        check(not stray, "the README's ./build/ commands leave files in the clone: %s" % stray)

    # The Test command: the dependencies, then workflow presets that test,
    # each run by CI (.ci/run), which runs no other.
    def is_test_command(self, cs, where):
        if not cs or cs[0] != "bash scripts/install-deps.sh":
            return False
        shown = [re.fullmatch(r"cmake --workflow --preset ([\w-]+)", c) for c in cs[1:]]
        check(shown and all(shown), where + ": the Test command runs other than workflow presets: " + " ; ".join(cs))
        shown = [m[1] for m in shown]
        presets = json.load(open(os.path.join(self.source, "CMakePresets.json")))
        testing = {w["name"] for w in presets["workflowPresets"] if any(s["type"] == "test" for s in w["steps"])}
        check(set(shown) <= testing, where + ": no workflow preset that tests: %s" % sorted(set(shown) - testing))
        ci_text = open(os.path.join(self.source, ".ci", "run")).read()
        ci = re.search(r"^for preset in ([\w -]+); do$", ci_text, re.M)
        check(ci and ci[1].split() == shown, where + ": CI runs other presets than the Test command: %s"
              % (ci[1] if ci else "none"))
        # A preset that CI runs as its test preset alone, on the tree of one
        # before it, is one whose workflow configures and builds that tree
        # alike: so CI runs what the Test command runs.
        shared = re.search(r"^declare -A built_by=\(([^)]*)\)$", ci_text, re.M)
        check(shared, ".ci/run has no built_by table")
        flows = {w["name"]: w["steps"] for w in presets["workflowPresets"]}
        for later, first in re.findall(r"\[([\w-]+)\]=([\w-]+)", shared[1]):
            check(later in shown and first in shown and shown.index(first) < shown.index(later),
                  ".ci/run runs %s on %s's tree, which does not come before it" % (later, first))
            steps = lambda name: [s for s in flows[name] if s["type"] != "test"]  # noqa: E731
            tests = [s for s in flows[later] if s["type"] == "test"]
            check(steps(later) == steps(first) and len(tests) == 1 and tests[0]["name"] == later,
                  ".ci/run runs %s as a test preset on %s's tree, but their workflows build otherwise" % (later, first))
        return True

    # The Run command as printed, in a copy of the sources, with a cmake in
    # front of the real one that hides the packages from configuring.
    def run_command(self):
        command = docs.labelled_command(open(self.readme).read(), "Run")
        fresh, fresh_bin = os.path.join(self.work, "fresh"), os.path.join(self.work, "fresh-bin")
        os.mkdir(fresh)
        os.mkdir(fresh_bin)
        files = subprocess.run(["git", "ls-files", "-z"], cwd=self.source, capture_output=True, check=True).stdout
        for f in files.decode().split("\0"):
            if f and os.path.lexists(os.path.join(self.source, f)):
                os.makedirs(os.path.dirname(os.path.join(fresh, f)), exist_ok=True)
                shutil.copy2(os.path.join(self.source, f), os.path.join(fresh, f), follow_symlinks=False)
        hide = " ".join("-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % p for p in HIDDEN_PACKAGES)
        wrapper = os.path.join(fresh_bin, "cmake")
        open(wrapper, "w").write('#!/bin/sh\ncase " $* " in\n    *" -S "*) exec "%s" %s "$@" ;;\nesac\nexec "%s" "$@"\n'
                                 % (shutil.which("cmake"), hide, shutil.which("cmake")))
        os.chmod(wrapper, 0o755)
        env = dict(os.environ, PATH=fresh_bin + os.pathsep + os.environ["PATH"])
        # First as a user with every package runs it: it builds what the
        # README's next commands use, and they work.
        status, out, err = run(command, fresh, shell="bash")
        check(status == 1, "the Run command exited with %d:\n%s" % (status, err))
        for name in ("bmp2screen", "screen2bmp", "img2screen"):
            check(os.path.exists(os.path.join(fresh, "build", name)), "the Run command did not build " + name)
        # As a user types it: bmp2screen succeeds with 1, which pipefail
        # would take for a failure.
        status, out, err = run("./build/bmp2screen examples/diagonal.bmp | ./build/screen2bmp --preview", fresh,
                               shell="sh")
        check(status == 0 and out.startswith(b"3 x 9, fits"), "after the Run command, screen2bmp --preview failed")
        # The Quick start's picture, the next command, as printed.
        picture = docs.labelled_command(open(self.readme).read(), "Picture")
        status, out, err = run(picture, fresh, shell="sh")
        check(status == 0 and err == "", "%s exited with %d: %s" % (picture, status, err))
        made = re.search(r" -o (\S+)", picture)
        check(made and made[1].startswith("build/"), picture + " writes no document into build/ with -o")
        good, why = shows_logo(open(os.path.join(fresh, made[1]), "rb").read())
        check(good, picture + " does not give the logo: " + why)
        self.build_commands_in_order(fresh, files)
        # Then on a machine without them, configured afresh.
        shutil.rmtree(os.path.join(fresh, "build"))
        status, out, err = run(command, fresh, env=env, shell="bash")
        without = ", ".join(HIDDEN_PACKAGES)
        check(status == 1, "the Run command exited with %d without %s:\n%s" % (status, without, err))
        check("screen2bmp is left out:" in err, "the Run command gave no notice that screen2bmp was left out")
        check("img2screen is left out:" in err, "the Run command gave no notice that img2screen was left out")
        want = self.convert(os.path.join(self.source, "examples", "screen.bmp"))[1]
        check(out.endswith(want), "the Run command did not print the example's document")
        return without


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    missing = sorted({package for tool, package in TOOLS.items() if not shutil.which(tool)})
    if missing:
        print("docs: cannot run the documents' commands without %s (scripts/install-deps.sh installs them)"
              % ", ".join(missing), file=sys.stderr)
        return 1
    source = os.path.abspath(argv[1])
    programs = [os.path.abspath(p) for p in argv[2:]]
    with tempfile.TemporaryDirectory() as work:
        d = Docs(source, programs[0], programs[1] if len(programs) > 1 else None, work)
        try:
            recipes, readme_recipes = d.recipes()
            d.scripting()
            d.screen2bmp_examples()
            d.img2screen_examples()
            d.img2screen_scripting()
            d.statuses()

            d.serving()
            d.windows_command()
            d.nothing_left_unrun()
            shown = d.shown_outputs()
            d.readme_blocks()
            without = d.run_command()
        except (Failed, LookupError, ValueError, subprocess.CalledProcessError) as e:
            print("docs: %s" % e, file=sys.stderr)
            return 1
    print("docs: %d recipes of bmp2screen(1), the README's %d among them, each on PNG and JPEG, convert to the logo "
          "with no warning; every other command of both pages' EXAMPLES, %d printed outputs and the Run command "
          "without %s hold" % (recipes, readme_recipes, shown, without))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
