#!/usr/bin/python3
"""Regenerates the preview screenshots in doc/ from a real terminal.

Runs screen2bmp --preview on the example in tmux (a detached session of the
given size), reads the screen back with `tmux capture-pane -e`, characters
and colours, and draws it as a terminal with a dark colour scheme would:

  doc/preview-blocks-dark.png   the block form, 150 columns
  doc/preview-braille-80.png    the braille form that plain --preview takes
                                in 80 columns

Needs tmux, Pillow (python3-pil) and DejaVu Sans Mono (fonts-dejavu-core),
and the native build in build/ (or the folder given as the first argument).
"""
import os
import re
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
# DejaVu Sans Mono has no braille; a terminal falls back to another font.
BRAILLE_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# A dark scheme: light grey text on near-black, and its sixteen colours.
DEFAULT_FG, DEFAULT_BG = (204, 204, 204), (30, 30, 30)
SIXTEEN = [(30, 30, 30), (205, 49, 49), (13, 188, 121), (229, 229, 16), (36, 114, 200), (188, 63, 188),
           (17, 168, 205), (204, 204, 204), (102, 102, 102), (241, 76, 76), (35, 209, 139), (245, 245, 67),
           (59, 142, 234), (214, 112, 214), (41, 184, 219), (229, 229, 229)]


def colour_256(n):
    if n < 16:
        return SIXTEEN[n]
    if n < 232:
        levels = [0, 95, 135, 175, 215, 255]
        n -= 16
        return (levels[n // 36], levels[n // 6 % 6], levels[n % 6])
    grey = 8 + 10 * (n - 232)
    return (grey, grey, grey)


def screen(columns, rows, shown, command):
    """The pane's lines after `command` ran, as (character, fg, bg) cells."""
    with tempfile.TemporaryDirectory() as work:
        done = os.path.join(work, "done")
        socket = "preview-screenshots-%d" % os.getpid()
        # The command as a prompt shows it, then what it prints; its status to a file.
        script = "printf '%%s\\n' '%s'; %s; echo $? > %s; sleep 600" % (shown, command, done)
        subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", str(columns), "-y",
                        str(rows), "bash", "-c", script], check=True, cwd=ROOT)
        try:
            for _ in range(100):
                if os.path.exists(done) and open(done).read().strip():
                    break
                time.sleep(0.1)
            status = open(done).read().strip()
            if status != "0":
                sys.exit("preview-screenshots: '%s' ended with status %s" % (command, status))
            text = subprocess.run(["tmux", "-L", socket, "capture-pane", "-p", "-e"], check=True,
                                  capture_output=True).stdout.decode("utf-8")
        finally:
            subprocess.run(["tmux", "-L", socket, "kill-server"], check=False)
    lines = []
    fg, bg = DEFAULT_FG, DEFAULT_BG
    for line in text.split("\n")[:rows]:
        cells = []
        for token in re.split(r"(\x1b\[[0-9;]*m)", line):
            if token.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in token[2:-1].split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg = DEFAULT_FG, DEFAULT_BG
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        if c == 38:
                            fg = colour_256(codes[i + 2])
                        else:
                            bg = colour_256(codes[i + 2])
                        i += 2
                    elif c == 39:
                        fg = DEFAULT_FG
                    elif c == 49:
                        bg = DEFAULT_BG
                    elif 30 <= c <= 37:
                        fg = SIXTEEN[c - 30]
                    elif 40 <= c <= 47:
                        bg = SIXTEEN[c - 40]
                    elif 90 <= c <= 97:
                        fg = SIXTEEN[c - 82]
                    elif 100 <= c <= 107:
                        bg = SIXTEEN[c - 92]
                    i += 1
            else:
                cells.extend((ch, fg, bg) for ch in token)
        lines.append(cells)  # tmux writes a change of colour only: they carry over lines
    return lines


def render(lines, columns, path):
    font = ImageFont.truetype(FONT, 16)
    braille = ImageFont.truetype(BRAILLE_FONT, 16)
    ascent, descent = font.getmetrics()
    w, h = round(font.getlength("M")), ascent + descent
    pad = 12
    image = Image.new("RGB", (columns * w + 2 * pad, len(lines) * h + 2 * pad), DEFAULT_BG)
    draw = ImageDraw.Draw(image)
    for y, cells in enumerate(lines):
        for x, (ch, fg, bg) in enumerate(cells):
            left, top = pad + x * w, pad + y * h
            draw.rectangle([left, top, left + w - 1, top + h - 1], fill=bg)
            # The half and full blocks as a terminal draws them, edge to edge.
            if ch == "\u2588":
                draw.rectangle([left, top, left + w - 1, top + h - 1], fill=fg)
            elif ch == "\u2580":
                draw.rectangle([left, top, left + w - 1, top + h // 2 - 1], fill=fg)
            elif ch == "\u2584":
                draw.rectangle([left, top + h // 2, left + w - 1, top + h - 1], fill=fg)
            elif 0x2800 <= ord(ch) <= 0x28FF:
                draw.text((left + w / 2, top + ascent), ch, font=braille, fill=fg, anchor="ms")
            elif ch != " ":
                draw.text((left, top), ch, font=font, fill=fg)
    image.save(path, optimize=True)
    print("preview-screenshots: %s, %d x %d" % (os.path.relpath(path, ROOT), image.width, image.height))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    with tempfile.TemporaryDirectory() as work:
        doc = os.path.join(work, "screen.xml")
        with open(doc, "wb") as out:
            subprocess.run([os.path.join(build, "bmp2screen"), os.path.join(ROOT, "examples", "screen.bmp")],
                           stdout=out, check=False)
        program = os.path.join(build, "screen2bmp")
        for columns, rows, option, name in [(150, 24, "--preview", "preview-blocks-dark.png"),
                                           (80, 14, "--preview", "preview-braille-80.png")]:
            command = "%s %s %s" % (program, option, doc)
            lines = screen(columns, rows, "$ screen2bmp %s screen.xml" % option, command)
            while lines and not lines[-1]:
                lines.pop()
            render(lines, columns, os.path.join(ROOT, "doc", name))


if __name__ == "__main__":
    main()
