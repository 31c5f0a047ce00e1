#!/usr/bin/env python3
"""Times screen2bmp in one run against what bounds it:
  - screen2bmp --pbm on the 64 MiB document of a 16384 x 16384 picture
    against a bare expat parse of the same bytes (bench/expat_parse.cpp),
    with no handler and with one that takes the text;
  - screen2bmp on a full 144 x 40 screen against bmp2screen's own whole run.
Each command runs RUNS times (default 10); the mean wall time and the
peak memory (GNU time, Debian package time) are shown, the times' ratio.
bench_screen2bmp.py BUILD_DIR"""
import os
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(os.environ.get("RUNS", "10"))
here = os.path.dirname(os.path.abspath(__file__))
converter = os.path.join(build, "bmp2screen")
reader = os.path.join(build, "screen2bmp")
parse = os.path.join(build, "bench", "screen2bmp_expat_parse")


def measure(args):
    """Mean wall seconds over the runs, output to /dev/null, and the peak
    memory in KiB as GNU time sees it (a child of this script would count
    the script's own memory, copied at the fork)."""
    total = 0.0
    for run in range(runs + 1):
        start = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if run > 0:  # the first run warms the caches
            total += time.perf_counter() - start
    timed = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True)
    return total / runs, int(timed.stderr.split()[-1])


with tempfile.TemporaryDirectory() as work:
    for name, w, h in (("large", 16384, 16384), ("screen", 144, 40)):
        subprocess.run([sys.executable, os.path.join(here, "make_bitmap.py"), str(w), str(h),
                        os.path.join(work, name + ".bmp")], check=True)
        with open(os.path.join(work, name + ".xml"), "wb") as out:
            subprocess.run([converter, os.path.join(work, name + ".bmp")], stdout=out, stderr=subprocess.DEVNULL)
    large = os.path.join(work, "large.xml")
    picture_kib = (16384 + 7) // 8 * 16384 // 1024
    rows = [
        ("16384 x 16384, --pbm vs bare expat", [parse, large], [reader, "--pbm", large]),
        ("16384 x 16384, --pbm vs expat, text", [parse, "--text", large], [reader, "--pbm", large]),
        ("144 x 40, screen2bmp vs bmp2screen", [converter, os.path.join(work, "screen.bmp")],
         [reader, os.path.join(work, "screen.xml")]),
    ]
    print("%-36s %9s %9s %6s %10s %10s" % ("run", "base ms", "ours ms", "ratio", "base KiB", "ours KiB"))
    for label, base, ours in rows:
        b, bm = measure(base)
        o, om = measure(ours)
        print("%-36s %9.1f %9.1f %6.2f %10d %10d" % (label, b * 1000, o * 1000, o / b, bm, om))
    print("the 16384 x 16384 picture at the least stride: %d KiB; its document: %d bytes"
          % (picture_kib, os.path.getsize(large)))
