#!/usr/bin/env python3
"""img2screen as a process: every option, -o never half-written, standard
input, a one-bit bitmap as it stands, corrupt and truncated files of each
format, memory limits and decompression bombs.

Usage: test_img2screen.py IMG2SCREEN BMP2SCREEN SCREEN2BMP|- FIXTURES [SANITIZED]
"""
import io
import os
import resource
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import check, failures  # noqa: E402
from references import need  # noqa: E402

need("process_img2screen", modules=[("PIL", "python3-pil")])
from PIL import Image  # noqa: E402

import bombs

def run(argv, data=None, cwd=None, address_space=0, env=None):
    """(status, stdout, stderr, peak KiB) of a run."""
    def limit():
        if address_space:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
    p = subprocess.Popen(argv, stdin=subprocess.PIPE if data is not None else subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd, preexec_fn=limit, env=env)
    out, err = p.communicate(data)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return p.returncode, out, err.decode(errors="replace"), peak


def peak_of(argv, address_space):
    """A run under an address-space limit, with its peak resident memory in
    KiB as GNU time gives it: a child of this test would count this test's
    own memory at the fork, a child of time counts only time's."""
    with tempfile.NamedTemporaryFile() as peak:
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, "prlimit", "--as=%d" % address_space, "--"]
                           + argv, capture_output=True, stdin=subprocess.DEVNULL)
        kib = int(open(peak.name).read().split()[-1])
    return p.returncode, p.stdout, p.stderr.decode(errors="replace"), kib


def one_line_failure(what, result, name):
    status, out, err = result[:3]
    check(status == 1, "%s: exited with %d, not 1: %s" % (what, status, err))
    check(out == b"", "%s: wrote %d bytes on standard output after a failure" % (what, len(out)))
    check(err.count("\n") == 1 and err.startswith("img2screen: " + name + ": "),
          "%s: not one line naming %s: %r" % (what, name, err))


png_chunk = bombs.png_chunk
# The largest --max-pixels, for the cases about what comes after the cap.
uncapped = "--max-pixels=%d" % (1 << 40)


def grey1_png(width, height, rows=None):
    """A one-bit grey PNG of zeros (black), its rows streamed through zlib;
    `rows` of them actually stored (fewer: cut short)."""
    rows = height if rows is None else rows
    c = zlib.compressobj(9)
    line = b"\0" * (1 + (width + 7) // 8)
    body = bytearray()
    block = line * max(1, min(rows, 1 << 22 // len(line)))
    per = len(block) // len(line)
    done = 0
    while done < rows:
        n = min(per, rows - done)
        body += c.compress(block[:n * len(line)])
        done += n
    body += c.flush()
    ihdr = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", bytes(body)) + png_chunk(b"IEND", b"")


def rgba16_png(width, height, interlaced=False):
    """A 16-bit RGBA PNG's header, and a little data."""
    ihdr = struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 1 if interlaced else 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(b"\0" * 1000)) +
            png_chunk(b"IEND", b""))


def main(argv):
    img2screen, bmp2screen, screen2bmp, fixtures = argv[1:5]
    sanitized = len(argv) > 5 and argv[5] == "sanitized"
    pic = lambda name: os.path.join(fixtures, name)  # noqa: E731
    logo = pic("logo.png")
    work = tempfile.mkdtemp()

    # --help and --version as GNU's: standard output, status 0.
    status, out, err, _ = run([img2screen, "--help"])
    text = out.decode()
    check(status == 0 and err == "" and text.startswith("Usage: img2screen [OPTIONS] [FILE]\n"), "--help")
    for option in ("--scale", "--halign", "--valign", "--background", "--dither", "--threshold", "--brightness",
                   "--contrast", "--levels", "--rotate", "--flip", "--invert", "--bmp", "--pbm", "--preview",
                   "--color", "--output", "--max-pixels", "--text-layout"):
        check(option in text, "--help does not name " + option)
    status, out, err, _ = run([img2screen, "--version"])
    check(status == 0 and out.startswith(b"img2screen (bmp2screen) ") and err == "", "--version")

    # The document is bmp2screen's for the --bmp output, byte for byte.
    status, document, err, _ = run([img2screen, logo])
    check(status == 0 and err == "" and document.startswith(b"<KivrelIPPhoneImageScreen>"), "the document: " + err)
    status, bitmap, _, _ = run([img2screen, "--bmp", logo])
    bmp_path = os.path.join(work, "screen.bmp")
    open(bmp_path, "wb").write(bitmap)
    status, again, err, _ = run([bmp2screen, bmp_path])
    check(status == 1 and again == document, "bmp2screen on the --bmp output does not print img2screen's document")
    im = Image.open(io.BytesIO(bitmap))
    check(im.size == (144, 40) and im.mode == "1", "--bmp is not a 144 x 40 one-bit bitmap")
    status, pbm, _, _ = run([img2screen, "--pbm", logo])
    check(status == 0 and Image.open(io.BytesIO(pbm)).tobytes() == im.convert("1").tobytes(), "--pbm is not --bmp's")

    # The preview as screen2bmp draws the document.
    if screen2bmp != "-":
        xml = os.path.join(work, "screen.xml")
        open(xml, "wb").write(document)
        for options in (["--preview"], ["--preview=braille"], ["--preview=blocks", "--color=always"],
                        ["--preview", "--color"]):
            mine = run([img2screen] + options + [logo])
            theirs = run([screen2bmp] + options + [xml])
            # But that its first line ends, as the page's caption, with how it was made one bit.
            first, rest = theirs[1].split(b"\n", 1)
            check(mine[0] == 0 and mine[1] == first + b"; one bit: threshold (auto: few tones)\n" + rest,
                  "%s is not screen2bmp's" % options)
        # And with a dithering named, its name.
        mine = run([img2screen, "--preview", "--dither=atkinson", logo])[1]
        check(mine.split(b"\n", 1)[0].endswith(b" (144 x 40); one bit: Atkinson"), "--preview --dither=atkinson: %r" % mine[:90])

    # Standard input, absent or -, as the file.
    data = open(logo, "rb").read()
    for args in ([], ["-"]):
        status, out, err, _ = run([img2screen] + args, data)
        check(status == 0 and out == document, "standard input %s is not the file's document" % args)
    status, out, err, _ = run([img2screen, "--", "-"], data)
    check(status == 0 and out == document, "-- - is not standard input")

    # Every fitting setting: accepted in both forms, refused by name with what
    # it takes, and changing the screen where it should.
    shown = {}
    for args in (["--scale=none"], ["--scale", "stretch"], ["--scale=fill"], ["--halign=left", "--scale=none"],
                 ["--valign=bottom", "--scale=none"], ["--background=black"], ["--background", "#808080"],
                 ["--dither=bayer"], ["--dither=atkinson"], ["--threshold=30"], ["--brightness=50"],
                 ["--contrast=-80"], ["--levels=auto"], ["--rotate=90"], ["--flip=horizontal"], ["--invert"],
                 ["--invert=false"]):
        status, out, err, _ = run([img2screen, "--pbm"] + args + [logo])
        check(status == 0 and err == "", "%s: %s" % (args, err))
        shown[" ".join(args)] = out
    check(shown["--invert=false"] == pbm, "--invert=false changes the screen")
    inverted = bytes(b ^ 0xFF for b in pbm[len(b"P4\n144 40\n"):])
    check(shown["--invert"][len(b"P4\n144 40\n"):] == inverted, "--invert is not the screen inverted")
    photo = pic("png-grey8.png")
    check(run([img2screen, "--pbm", "--dither=none", "--threshold=30", photo])[1] !=
          run([img2screen, "--pbm", "--dither=none", photo])[1], "--threshold=30 does not change a photograph's screen")
    for args in ("--background=black", "--rotate=90", "--flip=horizontal", "--scale=stretch"):
        key = args.replace("=", " ") if args == "--scale=stretch" else args
        check(shown[key] != pbm, args + " does not change the screen")
    turned = Image.open(logo).transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    flipped = os.path.join(work, "flipped.png")
    turned.save(flipped)
    check(run([img2screen, "--pbm", flipped])[1] == shown["--flip=horizontal"],
          "--flip=horizontal is not the mirrored picture's screen")
    for args, want in ((["--dither=dots"], "dither"), (["--threshold=300"], "threshold"), (["--scale"], "scale"),
                       (["--rotate=45"], "rotate"), (["--background=red,green"], "background"),
                       (["--colour=red"], "unknown option --colour=red"), (["--pbm", "--bmp"], "--bmp and --pbm"),
                       (["--preview=dots"], "--preview takes blocks or braille"), (["-x"], "unknown option -x"),
                       (["-o"], "-o needs a file name"), (["-o", ""], "-o needs a file name"),
                       (["--output="], "--output needs a file name"), ([logo, logo], "more than one file")):
        status, out, err, _ = run([img2screen] + args + ([logo] if args[-1] != logo and args != ["-o"] else []))
        check(status == 1 and out == b"" and want in err and err.endswith("Try 'img2screen --help' for more information.\n"),
              "%s: not refused naming %s: %r" % (args, want, err))

    # A one-bit bitmap that fits the screen as it stands, as bmp2screen
    # converts it; fitted when a setting asks.
    mono = os.path.join(os.path.dirname(fixtures), "glyph-im-bmp3.bmp")
    status, out, err, _ = run([img2screen, mono])
    theirs = run([bmp2screen, mono])
    check(status == 0 and out == theirs[1] and err == theirs[2] == "",
          "a one-bit bitmap does not convert as bmp2screen converts it: %r" % err)
    status, out, err, _ = run([img2screen, "--threshold=128", mono])
    check(status == 0 and out != theirs[1] and b'height="40"' in out.replace(b"'", b'"'),
          "a setting does not fit a one-bit bitmap: %r" % out[:200])
    status, out, err, _ = run([img2screen], open(mono, "rb").read())
    check(status == 0 and out == theirs[1], "a one-bit bitmap on standard input")
    # One larger than the screen (150 x 42) is fitted as any picture is: as
    # a setting at its default value fits it, with no size warning.
    large = os.path.join(os.path.dirname(fixtures), "large-im-bmp3.bmp")
    status, out, err, _ = run([img2screen, large])
    fitted_out = run([img2screen, "--scale=fit", large])
    check(status == 0 and err == "" and out == fitted_out[1] and out != run([bmp2screen, large])[1]
          and b'height="40" width="144"' in out.replace(b"'", b'"'),
          "a one-bit bitmap larger than the screen is not fitted: %r" % err)

    # -o: the file only once the picture is good; an old one kept otherwise.
    target = os.path.join(work, "out", "logo.xml")
    os.mkdir(os.path.dirname(target))
    status, out, err, _ = run([img2screen, "-o", target, logo])
    check(status == 0 and out == b"" and open(target, "rb").read() == document, "-o FILE")
    check(oct(os.stat(target).st_mode & 0o777) == oct(0o666 & ~current_umask()), "-o's file mode")
    for form in (["--output=" + target], ["-o" + target]):
        os.remove(target)
        check(run([img2screen] + form + [logo])[0] == 0 and open(target, "rb").read() == document, str(form))
    cut = os.path.join(work, "cut.png")
    open(cut, "wb").write(data[:len(data) // 2])
    open(target, "wb").write(b"old")
    one_line_failure("-o with a cut PNG", run([img2screen, "-o", target, cut]), cut)
    check(open(target, "rb").read() == b"old", "a failure touched the -o file")
    check(os.listdir(os.path.dirname(target)) == ["logo.xml"], "a failure left files behind: %s"
          % os.listdir(os.path.dirname(target)))
    os.remove(target)
    run([img2screen, "-o", target, cut])
    check(not os.path.exists(target), "a failure made the -o file")
    status, _, err, _ = run([img2screen, "-o", os.path.join(work, "no", "such", "x.xml"), logo])
    check(status == 1 and "x.xml: cannot be made" in err, "-o into a missing folder: %r" % err)
    # What is not a regular file is written to, not replaced: a FIFO, a link
    # (to a file, to one not yet made, to standard output); a file's mode
    # is kept.
    fifo = os.path.join(work, "out", "fifo")
    os.mkfifo(fifo)
    reader = subprocess.Popen(["timeout", "10", "cat", fifo], stdout=subprocess.PIPE)
    status, out, err, _ = run([img2screen, "-o", fifo, logo])
    got = reader.communicate()[0]
    check(status == 0 and got == document, "-o FIFO: status %d, the reader got %d bytes: %r" % (status, len(got), err))
    check(stat.S_ISFIFO(os.lstat(fifo).st_mode), "-o FIFO replaced the FIFO")
    os.remove(fifo)
    links, real = os.path.join(work, "links"), os.path.join(work, "real")
    os.mkdir(links)
    os.mkdir(real)
    for what, link_to, exists in (("a link to a file", "../real/kept.xml", True),
                                  ("a link to a file not yet made", "../real/new.xml", False),
                                  ("a link by its full name", os.path.join(real, "full.xml"), True)):
        link = os.path.join(links, "link.xml")
        os.symlink(link_to, link)
        file = os.path.normpath(os.path.join(links, link_to))
        if exists:
            open(file, "wb").write(b"old")
        status, out, err, _ = run([img2screen, "-o", link, logo])
        check(status == 0 and os.path.islink(link) and os.readlink(link) == link_to,
              "-o %s: the link is not kept: %r" % (what, err))
        check(os.path.isfile(file) and open(file, "rb").read() == document,
              "-o %s: the file it names is not the document" % what)
        check(os.listdir(links) == ["link.xml"] and os.listdir(real) == [os.path.basename(file)],
              "-o %s: files left behind: %s %s" % (what, os.listdir(links), os.listdir(real)))
        if not exists:
            check(os.path.isfile(file) and os.stat(file).st_mode & 0o777 == 0o666 & ~current_umask(), "-o %s: the new file's mode" % what)
        else:
            open(file, "wb").write(b"old")
            one_line_failure("-o %s with a cut PNG" % what, run([img2screen, "-o", link, cut]), cut)
            check(open(file, "rb").read() == b"old" and os.listdir(real) == [os.path.basename(file)],
                  "-o %s: a failure touched the file or left files behind" % what)
        for name in os.listdir(links) + os.listdir(real):
            os.remove(os.path.join(links if name in os.listdir(links) else real, name))
    link = os.path.join(links, "stdout")
    os.symlink("/dev/stdout", link)
    status, out, err, _ = run([img2screen, "-o", link, logo])
    check(status == 0 and out == document and os.path.islink(link), "-o a link to /dev/stdout: %r" % err)
    os.remove(link)
    for mode in (0o600, 0o640, 0o755):
        open(target, "wb").write(b"old")
        os.chmod(target, mode)
        status, out, err, _ = run([img2screen, "-o", target, logo])
        check(status == 0 and open(target, "rb").read() == document, "-o over a file of mode %o: %r" % (mode, err))
        check(os.stat(target).st_mode & 0o7777 == mode, "-o changed a file's mode %o to %o"
              % (mode, os.stat(target).st_mode & 0o7777))
    os.remove(target)
    status, _, err, _ = run([img2screen, "-o", real, logo])
    check(status == 1 and os.path.isdir(real) and os.listdir(work).count("real") == 1 and
          not [n for n in os.listdir(work) if n.startswith("real.")], "-o a folder: %r" % err)

    status, _, err, _ = run(["sh", "-c", 'exec "$0" "$1" > /dev/full', img2screen, logo])
    check(status == 1 and "cannot write to standard output" in err, "a full standard output: %r" % err)

    # Corrupt, truncated and foreign files of each format: one line, status 1.
    samples = ["logo.png", "png-interlaced.png", "jpeg-colour.jpg", "jpeg-progressive.jpg", "gif-logo.gif",
               "gif-interlaced.gif", "webp-lossless.webp", "webp-lossy.webp", "bmp-paint24.bmp", "bmp-im8-rle.bmp",
               "bmp-rle4.bmp", "bmp-im32-alpha.bmp"]
    for name in samples:
        whole = open(pic(name), "rb").read()
        for what, bytes_ in (("cut to 60%", whole[:len(whole) * 6 // 10]), ("cut after its headers", whole[:70]),
                             ("corrupt", whole[:len(whole) // 3] + bytes(range(256)) * 4 + whole[len(whole) // 3 + 1024:])):
            path = os.path.join(work, "bad-" + name)
            open(path, "wb").write(bytes_)
            result = run([img2screen, path])
            if what == "corrupt" and result[0] == 0:
                # Some damage decodes to a picture all the same (a BMP's pixels);
                # then it is a whole document and nothing else.
                check(result[1].startswith(b"<Kivrel") and result[2] == "", "%s %s: %r" % (name, what, result[2]))
                continue
            one_line_failure("%s %s" % (name, what), result, path)
            check(result[0] < 128, "%s %s: killed by a signal" % (name, what))
    for what, bytes_ in (("an empty file", b""), ("text", b"hello, world\n" * 10), ("a PDF", b"%PDF-1.4\n" + b"x" * 100)):
        path = os.path.join(work, "foreign")
        open(path, "wb").write(bytes_)
        one_line_failure(what, run([img2screen, path]), path)
    one_line_failure("a missing file", run([img2screen, os.path.join(work, "none.png")]), os.path.join(work, "none.png"))
    one_line_failure("a folder", run([img2screen, work]), work)
    status, _, err, _ = run([img2screen, os.path.join(work, "bad\nname.png")])
    check(status == 1 and err.count("\n") == 1 and "bad\\nname.png" in err, "a name with a line feed: %r" % err)

    # Hostile bitmap headers: each refused in one line.
    base = open(pic("bmp-pillow24.bmp"), "rb").read()
    hostile = {"negative width": (18, struct.pack("<i", -5)), "zero height": (22, struct.pack("<i", 0)),
               "INT32_MIN height": (22, struct.pack("<i", -2 ** 31)), "7 bits": (28, struct.pack("<H", 7)),
               "huge width": (18, struct.pack("<i", 2 ** 31 - 1)), "compression 9": (30, struct.pack("<I", 9)),
               "header size 30": (14, struct.pack("<I", 30)), "offset inside headers": (10, struct.pack("<I", 20)),
               "offset past the end": (10, struct.pack("<I", 2 ** 31))}
    hostile["a red field wider than 16 bits"] = (54, struct.pack("<I", 0xFFFFFFFF), "bmp-im16-565.bmp")
    for what, (at, value, *other) in hostile.items():
        bad = bytearray(open(pic(other[0]), "rb").read() if other else base)
        bad[at:at + len(value)] = value
        path = os.path.join(work, "hostile.bmp")
        open(path, "wb").write(bytes(bad))
        one_line_failure("a bitmap with " + what, run([img2screen, path]), path)

    # Memory: a picture fitted, or refused at its header, in bounded memory
    # under an address-space limit; decompression bombs.
    if not sanitized:
        limit = 96 << 20
        # A picture wider or taller than the fitter takes is refused by its
        # header, before libpng allocates its rows by the width.
        wide = "the picture's width is not a whole number from 1 to 1048576"
        tall = "the picture's height is not a whole number from 1 to 1048576"
        cases = [("a 100000 x 4000 PNG of zeros (a bomb: 50 MB from %d KB)", grey1_png(100000, 4000), 0, ""),
                 ("a 2000000 x 10 PNG", grey1_png(2000000, 10), 1, wide),
                 ("a 100000 x 100000 PNG cut short", grey1_png(100000, 100000, rows=500), 1, ""),
                 ("a 1048577 x 1 PNG", grey1_png(1048577, 1), 1, wide),
                 ("a 1 x 1048577 PNG", grey1_png(1, 1048577, rows=1), 1, tall),
                 ("a 5000000 x 1 16-bit RGBA PNG", rgba16_png(5000000, 1), 1, wide),
                 ("a 200000000 x 1 16-bit RGBA PNG", rgba16_png(200000000, 1), 1, wide),
                 ("a 2147483647 x 1 interlaced 16-bit RGBA PNG", rgba16_png(2 ** 31 - 1, 1, interlaced=True), 1, wide)]
        for what, png, want, words in cases:
            what = what % (len(png) // 1024) if "%d" in what else what
            path = os.path.join(work, "big.png")
            open(path, "wb").write(png)
            status, out, err, peak = peak_of([img2screen, "--pbm", uncapped, path], limit)
            check(status == want, "%s: exited with %d, not %d: %s" % (what, status, want, err))
            check(words in err, "%s: not refused naming %r: %r" % (what, words, err))
            check(peak < 16 * 1024, "%s: peak memory %d KiB" % (what, peak))
            if want == 0:
                check(out[len(b"P4\n144 40\n"):] != b"\0" * 720, "%s: an empty screen" % what)
            print("memory: %s: status %d, peak %d KiB under a %d MiB address space" % (what, status, peak, limit >> 20))
        # Work bounded by what the file holds: what a GIF's frame or a BMP's
        # runs do not cover costs nothing a pixel, rows drawn by runs are
        # bounded by their bytes, and a one-bit bitmap larger than the fitter
        # takes is refused as any picture is, not converted as it stands.
        palette = b"".join(bytes([i, i, i, 0]) for i in range(256))

        def rle_bmp(width, height, bits, data):
            info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 1 if bits == 8 else 2, len(data),
                               2835, 2835, 1 << bits, 0)
            colours = palette[:4 << bits]
            offset = 14 + len(info) + len(colours)
            return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + colours + data

        def mono_bmp(width, height):
            return (b"BM" + struct.pack("<IHHI", 62, 0, 0, 62) +
                    struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, 0, 2835, 2835, 2, 2) +
                    b"\0\0\0\0\xff\xff\xff\0")

        side = 1 << 20
        bounded = [("an RLE8 bitmap of 1048576 x 1048576 ended at once", "b.bmp", rle_bmp(side, side, 8, b"\0\1"), 0, ""),
                   ("an RLE4 bitmap of 1048576 x 1048576 ended at once", "b.bmp", rle_bmp(side, side, 4, b"\0\1"), 0, ""),
                   ("an RLE8 bitmap of deltas", "b.bmp", rle_bmp(side, side, 8, b"\0\2\xff\xff" * 5000 + b"\0\1"), 0, ""),
                   ("an RLE8 bitmap of one-pixel rows", "b.bmp", rle_bmp(side, side, 8, b"\1\5\0\0" * 20000 + b"\0\1"),
                    1, "BMP: run-length data of"),
                   ("a GIF of a 65535 x 65535 screen and a 1 x 1 frame", "b.gif",
                    b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff" + b"," +
                    struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x4c\x01\x00;", 0, ""),
                   ("a one-bit bitmap of 20000000 x 40 with no pixels", "b.bmp", mono_bmp(20000000, 40), 1, wide),
                   ("a one-bit bitmap of 2147483647 x 1 with no pixels", "b.bmp", mono_bmp(2 ** 31 - 1, 1), 1, wide),
                   ("a one-bit bitmap of 1 x 20000000 with no pixels", "b.bmp", mono_bmp(1, 20000000), 1, tall),
                   ("a one-bit bitmap of 1048576 x 1048576 with no pixels", "b.bmp", mono_bmp(side, side), 1,
                    "the file is cut short")]
        for what, name, data, want, words in bounded:
            path = os.path.join(work, name)
            open(path, "wb").write(data)
            began = time.monotonic()
            status, out, err, peak = peak_of(["timeout", "60", img2screen, "--pbm", uncapped, path], limit)
            took = time.monotonic() - began
            check(status == want and words in err, "%s: exited with %d, not %d naming %r: %r" % (what, status, want,
                                                                                                words, err))
            check(took < 3 and peak < 16 * 1024, "%s: %.1f s, peak memory %d KiB" % (what, took, peak))
            print("work: %s: status %d in %.2f s, peak %d KiB" % (what, status, took, peak))

        # A GIF and a WebP whose headers claim far more than their data.
        gif = b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0, 0, 0) + b"," + struct.pack("<HHHHB", 0, 0, 65535, 65535, 0) + b"\x08\x02\x4c\x01\x00;"
        path = os.path.join(work, "bomb.gif")
        open(path, "wb").write(gif)
        status, out, err, peak = peak_of([img2screen, uncapped, path], limit)
        one_line_failure("a 65535 x 65535 GIF of 7 bytes of data", (status, out, err), path)
        check(peak < 16 * 1024, "the GIF bomb: peak memory %d KiB" % peak)
        big = os.path.join(work, "big.webp")
        Image.new("RGB", (16383, 16383), "white").save(big, lossless=True)
        status, out, err, peak = peak_of([img2screen, "--pbm", big], 256 << 20)
        check(status == 0, "a 16383 x 16383 WebP: %s" % err)
        print("memory: a 16383 x 16383 WebP of %d bytes: status %d, peak %d KiB" % (os.path.getsize(big), status, peak))
        check(peak < 192 * 1024, "a 16383 x 16383 WebP: peak memory %d KiB" % peak)

    # The cap on pixels: the work of pictures of zeros far larger than their
    # files is refused by their headers, at once; a picture of exactly the
    # cap is taken, one more pixel refused, in every format and as it stands.
    capped = "pixels, more than the 268435456 allowed (--max-pixels)"
    work_bombs = [("a one-bit PNG of zeros, 100000 x 100000", "zeros.png", bombs.grey1_png_of_zeros(100000, 100000)),
                  ("a GIF frame of zeros, 65535 x 65535", "zeros.gif", bombs.gif_of_zeros(65535, 65535)),
                  ("an RLE8 bitmap of 32768 x 262144 one-pixel runs", "runs.bmp",
                   bombs.rle8_bmp(32768, 262144, b"\1\5\0\0" * 262144 + b"\0\1"))]
    for what, name, data in work_bombs:
        path = os.path.join(work, name)
        open(path, "wb").write(data)
        began = time.monotonic()
        result = run(["timeout", "60", img2screen, path])
        took = time.monotonic() - began
        one_line_failure(what, result, path)
        check(capped in result[2], "%s: not refused by the cap: %r" % (what, result[2]))
        check(took < 3, "%s: %.1f s" % (what, took))
        print("work: %s (%d KB): status %d in %.2f s" % (what, len(data) // 1000, result[0], took))
    # At the cap, a GIF frame of one colour: its lines are made once, not pixel by pixel.
    path = os.path.join(work, "zeros-at-cap.gif")
    open(path, "wb").write(bombs.gif_of_zeros(16384, 16384))
    # Its processor time, which other work on the machine changes less than the time taken (was 5.7 s).
    began, used = time.monotonic(), resource.getrusage(resource.RUSAGE_CHILDREN)
    status, out, err, _ = run(["timeout", "60", img2screen, "--pbm", path])
    took, now = time.monotonic() - began, resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = now.ru_utime + now.ru_stime - used.ru_utime - used.ru_stime
    check(status == 0 and out.startswith(b"P4"), "a 16384 x 16384 GIF of zeros: %r" % err)
    check(sanitized or cpu < 5, "a 16384 x 16384 GIF of zeros: %.1f s of processor time" % cpu)
    print("work: a GIF frame of zeros at the cap, 16384 x 16384: status %d in %.2f s (%.2f s of processor time)" %
          (status, took, cpu))
    for name in ("logo.png", "png-interlaced.png", "jpeg-colour.jpg", "jpeg-progressive.jpg", "gif-logo.gif",
                 "webp-lossless.webp", "webp-lossy.webp", "bmp-paint24.bmp", "bmp-im8-rle.bmp", "bmp-im1.bmp"):
        w, h = Image.open(pic(name)).size
        status, out, err, _ = run([img2screen, "--max-pixels=%d" % (w * h), pic(name)])
        check(status == 0 and out.startswith(b"<Kivrel"), "%s under a cap of its %d pixels: %r" % (name, w * h, err))
        result = run([img2screen, "--max-pixels", str(w * h - 1), pic(name)])
        one_line_failure("%s under a cap of one pixel fewer" % name, result, pic(name))
        want = "the picture is %d x %d pixels, more than the %d allowed (--max-pixels)" % (w, h, w * h - 1)
        check(want in result[2], "%s under a cap of one pixel fewer: %r" % (name, result[2]))
    # A whole number as every setting takes it, refused in every setting's words.
    for value in ("0", "-0", "-1", "+-5", "", "1e6", "12 ", "0x100", "1099511627777", "99999999999999999999"):
        status, out, err, _ = run([img2screen, "--max-pixels=" + value, logo])
        check(status == 1 and out == b"" and
              err == "img2screen: max-pixels \"%s\" is not a whole number from 1 to 1099511627776\n"
                     "Try 'img2screen --help' for more information.\n" % value, "--max-pixels=%r: %r" % (value, err))
    w, h = Image.open(logo).size
    for value in ("+%d" % (w * h), "00%d" % (w * h)):
        check(run([img2screen, "--max-pixels", value, logo])[0] == 0, "--max-pixels %s" % value)
    status, out, err, _ = run([img2screen, logo, "--max-pixels"])
    check(status == 1 and "--max-pixels needs a value" in err, "--max-pixels alone: %r" % err)
    check(run([img2screen, "--max-pixels=1099511627776", logo])[0] == 0, "the largest --max-pixels")

    # PNG's ancillary chunks say nothing to a one-bit screen: skipped unread,
    # their damage unsaid; a warning about transparency stays, and a file
    # warns a few times and then says how many more it had.
    reference = run([img2screen, "--pbm", "--threshold=50"], bombs.small_png())[1]
    bad_crc = lambda chunk: chunk[:-4] + bytes(4)  # noqa: E731
    silent = {"a profile whose length is wrong": png_chunk(b"iCCP", b"x\0\0" + zlib.compress(struct.pack(">I", 300) + bytes(196))),
              "a gamma of 0": png_chunk(b"gAMA", bytes(4)),
              "chromaticities of 0": png_chunk(b"cHRM", bytes(32)),
              "an sRGB intent of 9": png_chunk(b"sRGB", b"\x09"),
              "a text chunk with a bad CRC": bad_crc(png_chunk(b"tEXt", b"Title\0logo")),
              "a time of month 13": png_chunk(b"tIME", struct.pack(">HBBBBB", 2026, 13, 1, 0, 0, 0)),
              "an unknown chunk with a bad CRC": bad_crc(png_chunk(b"abCd", b"data"))}
    for what, chunk in silent.items():
        status, out, err, _ = run([img2screen, "--pbm", "--threshold=50"], bombs.small_png(chunk))
        check(status == 0 and err == "" and out == reference, "a PNG with %s: %d, %r" % (what, status, err))
    status, out, err, _ = run([img2screen, "--pbm"], bombs.small_png(png_chunk(b"tRNS", b"\0\0\0")))
    check(status == 0 and err.count("\n") == 1 and "warning: tRNS: " in err, "a PNG with a bad tRNS: %r" % err)
    status, out, err, _ = run([img2screen, "--pbm"], bombs.small_png(png_chunk(b"tRNS", b"\0\7") * 1000))
    lines = err.splitlines()
    check(status == 0 and len(lines) == 6 and all("warning: tRNS: duplicate" in line for line in lines[:5]) and
          lines[5] == "img2screen: standard input: warning: 994 more warnings not shown",
          "a PNG with 1000 tRNS chunks: %d lines: %r" % (len(lines), lines[:7]))
    ztxt = os.path.join(work, "ztxt.png")
    open(ztxt, "wb").write(bombs.ztxt_bomb())
    began = time.monotonic()
    result = (peak_of([img2screen, "--pbm", "--threshold=50", ztxt], 96 << 20) if not sanitized
              else run([img2screen, "--pbm", "--threshold=50", ztxt]))
    took = time.monotonic() - began
    check(result[0] == 0 and result[2] == "" and result[1] == reference, "the zTXt bomb: %d, %r" % result[0:3:2])
    check(took < 3 and (sanitized or result[3] < 16 * 1024), "the zTXt bomb: %.1f s, %r KiB" % (took, result[3]))
    print("work: a PNG of 1000 zTXt chunks inflating to 7.9 MB each (%d MB): status %d in %.2f s, peak %d KiB" %
          (os.path.getsize(ztxt) // 1000000, result[0], took, result[3]))

    # libwebp holds a lossy WebP's transparency whole, whoever feeds it: up to
    # 8192 x 8192 is decoded (here, of a small picture's data: corrupt), more
    # is refused by the header.
    small = io.BytesIO()
    Image.new("RGBA", (16, 16), (255, 255, 255, 128)).save(small, "WEBP", lossless=False)
    for w, h, refused in ((8192, 8192, False), (8193, 8192, True), (16383, 16383, True)):
        path = os.path.join(work, "alpha.webp")
        open(path, "wb").write(bombs.webp_claiming(small.getvalue(), w, h))
        result = run([img2screen, path])
        one_line_failure("a lossy WebP with transparency claiming %d x %d" % (w, h), result, path)
        words = "the picture is %d x %d pixels, too many to take a lossy WebP's transparency whole" % (w, h)
        check((words in result[2]) == refused, "a lossy WebP with transparency claiming %d x %d: %r" % (w, h, result[2]))

    # Bitmaps whose compression img2screen does not decode, each said as it is.
    for what, data, words in (("an OS/2 RLE24 bitmap", bombs.os2_bmp(24, 4), "BMP: OS/2 RLE24 compression"),
                              ("a one-bit OS/2 Huffman bitmap", bombs.os2_bmp(1, 3), "BMP: OS/2 Huffman 1D compression")):
        path = os.path.join(work, "os2.bmp")
        open(path, "wb").write(data)
        result = run([img2screen, path])
        one_line_failure(what, result, path)
        check(words + ", which is not supported\n" in result[2], "%s: %r" % (what, result[2]))
    check_input_paths(img2screen, bmp2screen, mono, work, sanitized)
    check_setting_grammar(img2screen, logo, pbm)
    check_text_layout(img2screen, logo, work)
    check_terminal_input(img2screen)
    if not sanitized:
        check_memory_limits(img2screen, logo, mono)

    if failures:
        print("img2screen: %d of %d checks failed" % (len(failures), harness.checks), file=sys.stderr)
        return 1
    print("img2screen: %d checks hold" % harness.checks)
    return 0


def check_input_paths(img2screen, bmp2screen, mono, work, sanitized):
    """A one-bit bitmap as it stands, read from the input already open, by
    whatever path names a pipe, and no further than its headers say."""
    theirs = run([bmp2screen, mono])[1]
    data = open(mono, "rb").read()
    shell = "cat %s | %s /dev/stdin" % (mono, img2screen)
    for what, argv in (("a pipe's /dev/stdin", ["bash", "-c", shell]),
                       ("a process substitution", ["bash", "-c", "%s <(cat %s)" % (img2screen, mono)]),
                       ("/dev/stdin from a file", ["bash", "-c", "%s /dev/stdin < %s" % (img2screen, mono)])):
        try:
            p = subprocess.run(argv, capture_output=True, timeout=20)
            check(p.returncode == 0 and p.stdout == theirs, "%s: exited with %d: %r" % (what, p.returncode, p.stderr))
        except subprocess.TimeoutExpired:
            check(False, "%s: no end within 20 s" % what)
    fifo = os.path.join(work, "screen.fifo")
    os.mkfifo(fifo)
    p = subprocess.Popen([img2screen, fifo], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with open(fifo, "wb") as writer:
        writer.write(data)
    try:
        out, err = p.communicate(timeout=20)
        check(p.returncode == 0 and out == theirs, "a finished FIFO: exited with %d: %r" % (p.returncode, err))
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        check(False, "a finished FIFO: no end within 20 s")
    os.remove(fifo)
    # What follows the pixels is never read: 300 MB after the bitmap, or an
    # endless stream, under an address space it would fill (a sanitizer's
    # shadow memory needs more: there, the bounded stream alone, unlimited).
    tails = (("300 MB after it", "head -c 300000000 /dev/zero"), ("/dev/zero after it", "cat /dev/zero"))
    for what, tail in tails[:1] if sanitized else tails:
        limit = "" if sanitized else "ulimit -v %d; " % (96 << 10)
        script = "%s(cat %s; %s) | %s" % (limit, mono, tail, img2screen)
        began = time.monotonic()
        try:
            p = subprocess.run(["bash", "-c", script], capture_output=True, timeout=30)
            took = time.monotonic() - began
            check(p.returncode == 0 and p.stdout == theirs, "a one-bit bitmap with %s on standard input: exited with "
                  "%d: %r" % (what, p.returncode, p.stderr))
            check(took < 5, "a one-bit bitmap with %s on standard input: %.1f s" % (what, took))
        except subprocess.TimeoutExpired:
            check(False, "a one-bit bitmap with %s on standard input: no end within 30 s" % what)
    # A pipe cut inside the pixels: bmp2screen's warning, and its document.
    cut = data[:len(data) - 10]
    path = os.path.join(work, "cut.bmp")
    open(path, "wb").write(cut)
    want = run([bmp2screen, path])
    status, out, err, _ = run([img2screen], cut)
    check(status == 0 and out == want[1] and "cut short" in err, "a one-bit bitmap cut short on standard input: %r" % err)


def check_setting_grammar(img2screen, logo, pbm):
    """One grammar for every setting: a whole number is a sign or none then
    digits, a yes-or-no is true or false, and --NAME VALUE works for each."""
    refused = (["--brightness=+-5"], ["--background=1,2,+-0"], ["--threshold=5.0"], ["--invert=yes"],
               ["--invert=1"], ["--text-place=+-5"], ["--text-place", "5 "], ["--text=x", "--text-place=0x5"])
    for args in refused:
        status, out, err, _ = run([img2screen, "--pbm"] + args + [logo])
        check(status == 1 and out == b"" and "is not" in err, "%s: not refused: %d %r" % (args, status, err))
    same = ((["--contrast=+25"], ["--contrast=25"]), (["--threshold=-0"], ["--threshold=0"]),
            (["--text=x", "--text-place=+5"], ["--text=x", "--text-place=5"]),
            (["--invert", "true"], ["--invert"]), (["--invert", "false"], []), (["--invert=true"], ["--invert"]))
    for args, like in same:
        first, second = run([img2screen, "--pbm"] + args + [logo]), run([img2screen, "--pbm"] + like + [logo])
        check(first[0] == 0 and first[2] == second[2] and first[1] == second[1], "%s is not %s: %r" % (args, like, first[2]))
        check(first[2] == "" or args == ["--threshold=-0"], "%s: %r" % (args, first[2]))
    # A threshold of 0 leaves the screen all paper: one warning, status 0.
    status, out, err, _ = run([img2screen, "--pbm", "--threshold=0", logo])
    check(status == 0 and out == b"P4\n144 40\n" + bytes(720) and
          err == "img2screen: %s: warning: the screen is all paper: nothing of the picture shows\n" % logo,
          "--threshold=0: %d %r" % (status, err))
    check(run([img2screen, "--pbm", "--invert", "false", logo])[1] == pbm, "--invert false changes the screen")
    # A boolean's next word that is no value is the file.
    status, out, err, _ = run([img2screen, "--pbm", "--invert", logo])
    check(status == 0 and out != pbm, "--invert FILE: %r" % err)


def check_text_layout(img2screen, logo, work):
    """A caption below a logo and two lines right of it: the text exactly as
    the text alone sets it, a row or column of paper, the logo fitted into
    the rest; with no picture the layout changes nothing."""
    def pixels(pbm):
        check(pbm[:10] == b"P4\n144 40\n", "not a 144 x 40 PBM: %r" % pbm[:10])
        return [[pbm[10 + y * 18 + x // 8] >> (7 - x % 8) & 1 for x in range(144)] for y in range(40)]

    def pbm_of(args):
        status, out, err, _ = run([img2screen, "--pbm"] + args)
        check(status == 0 and err == "", "%s: %d %r" % (args, status, err))
        return pixels(out)

    # The administrator's one command, and the same screen as a PBM.
    caption = "--text=Dial 4410 for help"
    xml = os.path.join(work, "logo.xml")
    status, out, err, _ = run([img2screen, caption, "--text-layout=below", logo, "-o", xml])
    check(status == 0 and out == b"" and err == "", "--text-layout=below -o: %d %r" % (status, err))
    check(open(xml, "rb").read() == run([img2screen, caption, "--text-layout=below", logo])[1], "-o is not stdout's")
    below = pbm_of([caption, "--text-layout=below", logo])
    alone = pbm_of([caption, "--text-place=bottom"])
    over = pbm_of([caption, logo])
    check(below[30:] == alone[30:], "the caption's band is not the text as the font draws it")
    check(not any(below[29]), "the row between the logo and the caption is not paper")
    rows = [y for y in range(29) if any(below[y])]
    full = [y for y in range(40) if any(pbm_of([logo])[y])]
    check(rows and rows[-1] < 29 and len(rows) < len(full), "the logo is not fitted into the rows above: %s" % rows)
    check(below != over, "--text-layout=below is --text over the logo")
    # Two lines in a column right of the logo, right-aligned: as the text alone.
    lines = ["--text=Help desk\n4410", "--text-align=right"]
    right = pbm_of(lines + ["--text-layout=right", logo])
    alone = pbm_of(lines)
    check([row[90:] for row in right] == [row[90:] for row in alone], "the column is not the text as the font draws it")
    check(not any(row[89] for row in right), "the column between the logo and the text is not paper")
    check(any(any(row[:89]) for row in right), "no logo left of the column")
    # With no picture the layout changes nothing; a layout it does not know is refused.
    for layout in ("over", "above", "below", "left", "right"):
        check(pbm_of(lines + ["--text-layout=" + layout]) == alone, "--text-layout=%s changes text alone" % layout)
    status, out, err, _ = run([img2screen, "--text=x", "--text-layout=under", logo])
    check(status == 1 and out == b"" and "text-layout \"under\" is not one of over, above, below, left, right" in err,
          "--text-layout=under: %d %r" % (status, err))


def check_terminal_input(img2screen):
    """No FILE, no --text and standard input a terminal: the usage and 1,
    never a wait for what a user might type."""
    import pty
    near, far = pty.openpty()
    try:
        for args, waits in (([], False), (["--pbm", "--dither=none"], False), (["-"], True)):
            p = subprocess.Popen([img2screen] + args, stdin=far, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                out, err = p.communicate(timeout=10)
                check(not waits and p.returncode == 1 and out == b"" and
                      err == b"Usage: img2screen [OPTIONS] [FILE]\nTry 'img2screen --help' for more information.\n",
                      "%s on a terminal: status %d, %r" % (args, p.returncode, err))
            except subprocess.TimeoutExpired:
                p.kill()
                p.communicate()
                check(waits, "%s on a terminal: still waiting after 10 s" % args)
    finally:
        os.close(near)
        os.close(far)


def check_memory_limits(img2screen, logo, mono):
    """Under any address-space limit: the output, or the memory message with
    status 1; never a signal. A limit too small to start the program at all
    is the loader's, not the program's, and is passed over."""
    picture = open(logo, "rb").read()
    started = 0
    jpeg = os.path.join(os.path.dirname(logo), "jpeg-colour.jpg")
    webp = os.path.join(os.path.dirname(logo), "webp-lossless.webp")
    for kib in list(range(4608, 8192, 64)) + [10240, 16384, 32768]:
        for argv, data in (([img2screen, "--pbm", logo], None), ([img2screen, "--pbm", "-"], picture),
                           ([img2screen, "--text=Hello", "--pbm", logo], None), ([img2screen, mono], None),
                           ([img2screen, "--pbm", jpeg], None), ([img2screen, "--pbm", webp], None),
                           ([img2screen, "--dither=atkinson", "--text=Hi", "--text-mode=band"], None)):
            status, out, err, _ = run(argv, data, address_space=kib << 10)
            if status == 127:
                continue  # the loader's own limit: the program never started
            started += 1
            what = "%s under %d KiB" % (" ".join(argv[1:]), kib)
            check(status >= 0, "%s: killed by signal %d: %r" % (what, -status, err))
            check(status == 0 or (status == 1 and out == b"" and err.count("\n") == 1 and
                                  err.endswith("Unable to allocate memory for the image\n")),
                  "%s: status %d, %r" % (what, status, err))
    check(started > 100, "the program started under only %d of the limits" % started)
    print("memory: %d runs under address-space limits from 4.5 MiB up" % started)


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


if __name__ == "__main__":
    sys.exit(main(sys.argv))
