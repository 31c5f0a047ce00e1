#!/usr/bin/env python3
"""crlf_lines.py < TEXT: exits 0 when standard input is lines that all end
in CR LF, the last one included, and 1 otherwise."""
import sys

data = sys.stdin.buffer.read()
lines = data.split(b"\n")[:-1]
sys.exit(0 if lines and all(line.endswith(b"\r") for line in lines) and data.endswith(b"\r\n") else 1)
