#!/usr/bin/env python3
"""differing_pixels.py A.xml B.xml: prints in how many of the 5760 pixels
two 144 x 40 documents differ."""
import re
import sys

bits = [int(re.search(rb">([0-9a-f]{1440})<", open(p, "rb").read()).group(1), 16) for p in sys.argv[1:3]]
print(bin(bits[0] ^ bits[1]).count("1"))
