#!/usr/bin/env python3
"""licences.py FOLDER: what goes out (a ZIP, the Debian package, the npm
package, unpacked into FOLDER) carries the terms of everything compiled into
it. What is compiled in is read from the programs themselves, not from the
build: each marker below is text that the part leaves in every program that
holds it (the page's and the package's WebAssembly are read out of their
base64). Its terms must then be in one of the folder's licence files
(LICENSE*, copyright). A library linked dynamically leaves no marker, and
its terms come with its own package.

Exits 1 naming what lacks its terms, 0 listing what was found.
"""
import base64
import os
import re
import sys

# part: (markers in a program, any one enough; [texts that its terms hold],
# where they come from). A linker drops what is not called, so a part may
# need more than one marker (expat's version text is gone from the
# WebAssembly, its accounting message stays).
PARTS = {
    "expat": ((b"expat_2.", b"expat: Accounting("), ["Clark Cooper", "Permission is hereby granted"],
              "expat's COPYING"),
    "Spleen": ((b"spleen-",), ["Frederic Cambus", "Redistribution and use in source and binary forms"],
               "fonts-spleen's copyright"),
    "misc-fixed": ((b"fixed-6x10",), ["Public domain font"], "xfonts-base's copyright"),
    "libpng": ((b"libpng version 1.",), ["The PNG Reference Library is supplied"],
               "libpng's LICENSE or Debian's copyright of libpng1.6"),
    "zlib": ((b" inflate 1.",), ["Jean-loup Gailly and Mark Adler"], "zlib's licence"),
    # The decoders built from Debian's sources, linked into the Windows
    # programs and the WebAssembly: each library's error texts.
    "libjpeg-turbo": ((b"Corrupt JPEG data: ",), ["Independent JPEG Group", "D. R. Commander"],
                      "Debian's copyright of libjpeg-turbo"),
    "giflib": ((b"Data is not in GIF format",), ["Eric S. Raymond", "Permission is hereby granted"],
               "Debian's copyright of giflib"),
    "libwebp": ((b"cannot parse picture header", b"Premature end-of-file encountered"),
                ["Google Inc.", "Redistribution and use in source and binary forms"],
                "Debian's copyright of libwebp"),
}
PROGRAM = re.compile(r"\.(exe|dll|mjs|cjs|js|html|wasm)$")
BASE64 = re.compile(rb"[A-Za-z0-9+/]{4096,}={0,2}")


def program_bytes(path):
    data = open(path, "rb").read()
    if data[:4] == b"\x7fELF" or data[:2] == b"MZ" or data[:4] == b"\0asm":
        return data
    if PROGRAM.search(path):  # WebAssembly inlined as base64
        chunks = [data]
        for run in BASE64.findall(data):
            try:
                chunks.append(base64.b64decode(run[:len(run) // 4 * 4]))
            except ValueError:
                pass
        return b"".join(chunks)
    return None


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    found, terms = {}, []
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            if os.path.islink(path):
                continue
            if name.startswith("LICENSE") or name == "copyright":
                terms.append((os.path.relpath(path, folder), open(path, "rb").read().decode(errors="replace")))
                continue
            data = program_bytes(path)
            if data is None:
                continue
            for part, (markers, _, _) in PARTS.items():
                if any(marker in data for marker in markers):
                    found.setdefault(part, []).append(os.path.relpath(path, folder))
    if not found:
        print("licences: no program in %s" % folder, file=sys.stderr)
        return 1
    lacking = []
    for part, programs in sorted(found.items()):
        _, texts, source = PARTS[part]
        holders = [name for name, text in terms if all(t in re.sub(r"\s+", " ", text) for t in texts)]
        if holders:
            print("licences: %s, in %s: its terms in %s" % (part, ", ".join(sorted(programs)), ", ".join(holders)))
        else:
            lacking.append("%s (in %s): no licence file holds %s" % (part, ", ".join(sorted(programs)), source))
    for line in lacking:
        print("licences: %s lacks the terms of %s" % (folder, line), file=sys.stderr)
    return 1 if lacking else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
