#!/usr/bin/env python3
"""The commands the documents show a user, read out of them as printed.

Markdown (README.md, doc/*.md): fenced blocks, with the heading they stand
under. Manual pages (doc/*.1.in): the .nf/.fi blocks of EXAMPLES, with roff's
escapes undone. The docs test and tests/npm/run.sh read the documents
through this module, so there is one reading of them.

As a command:
  commands.py block FILE HEADING INFO [PREFIX]
      the one fenced block of INFO ("" for none) under a heading that starts
      with HEADING, and whose text starts with PREFIX when given
"""
import re
import sys
from dataclasses import dataclass


@dataclass
class Block:
    info: str  # the fence's info string ("sh", "js", "" ...); "roff" for a manual page
    text: str  # the lines inside, each ending in a line feed
    heading: str  # the heading (Markdown) or section (roff) it stands under
    line: int  # where the block starts, counted from 1


def markdown_blocks(text):
    blocks, heading, opened = [], "", None
    for number, line in enumerate(text.splitlines(True), 1):
        if opened is None:
            if line.startswith("```"):
                opened = Block(line[3:].strip(), "", heading, number)
            elif line.startswith("#"):
                heading = line.lstrip("#").strip()
        elif line.rstrip("\n") == "```":
            blocks.append(opened)
            opened = None
        else:
            opened.text += line
    if opened is not None:
        raise ValueError("a fenced block opened on line %d is never closed" % opened.line)
    return blocks


def unroff(text):
    """roff's escapes in example text, as the reader sees them printed."""
    text = re.sub(r"^\\&", "", text, flags=re.M)
    return text.replace("\\-", "-").replace("\\(aq", "'").replace("\\e", "\\")


def roff_blocks(text, section="EXAMPLES"):
    blocks, current, opened = [], "", None
    for number, line in enumerate(text.splitlines(True), 1):
        if line.startswith(".SH "):
            current = line[4:].strip().strip('"')
        elif line.rstrip("\n") == ".nf" and current == section:
            opened = Block("roff", "", current, number)
        elif line.rstrip("\n") == ".fi" and opened is not None:
            opened.text = unroff(opened.text)
            blocks.append(opened)
            opened = None
        elif opened is not None:
            opened.text += line
    return blocks


def blocks_of(path):
    text = open(path, encoding="utf-8").read()
    return roff_blocks(text) if re.search(r"\.\d(\.in)?$", path) else markdown_blocks(text)


def commands(block):
    """The block's commands, one a line: a line ending in a backslash or a
    pipe goes on on the next."""
    text = re.sub(r"[ \t]*\\\n\s*", " ", block.text)
    text = re.sub(r"\|\n\s*", "| ", text)
    return [line.strip() for line in text.splitlines() if line.strip()]


def is_recipe(command):
    """A command that makes a bitmap from a colour picture (.png or .jpg)."""
    return (re.search(r"\S+\.(png|jpg)\b", command) and re.search(r"\S+\.bmp\b", command)
            and not re.search(r"bmp2screen|screen2bmp|\$", command))


def labelled_command(text, label):
    """The first line of the first ```sh block after a line that starts with
    LABEL (the README's "Run")."""
    found = False
    lines = text.splitlines()
    for n, line in enumerate(lines):
        if line.startswith(label):
            found = True
        elif found and line.startswith("```sh") and n + 1 < len(lines):
            return lines[n + 1]
    raise LookupError("no ```sh block after a line starting with %r" % label)


def indented_example(text, label):
    """The lines indented by two spaces that first follow a line starting
    with LABEL, unindented (doc/README-windows.txt's examples)."""
    found, example = False, []
    for line in text.splitlines(True):
        if not found:
            found = line.startswith(label)
        elif line.startswith("  "):
            example.append(line[2:])
        elif example:
            break
    if not example:
        raise LookupError("no indented example after a line starting with %r" % label)
    return "".join(example)


def shown_outputs(blocks):
    """Blocks showing a command after a "$ " prompt and then what it prints."""
    shown = []
    for block in blocks:
        if block.info == "" and block.text.startswith("$ "):
            command, _, output = block.text.partition("\n")
            shown.append((command[2:], output, block))
    return shown


def one_block(path, heading, info, prefix=""):
    found = [b for b in blocks_of(path)
             if b.heading.startswith(heading) and b.info == info and b.text.startswith(prefix)]
    if len(found) != 1:
        raise LookupError("%s shows %d %r blocks starting %r under a heading %r, not one"
                          % (path, len(found), info, prefix, heading))
    return found[0].text


def main(argv):
    try:
        if len(argv) in (5, 6) and argv[1] == "block":
            sys.stdout.write(one_block(*argv[2:]))
        else:
            sys.stderr.write(__doc__)
            return 2
    except (LookupError, ValueError, OSError) as e:
        print("commands.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
