#!/usr/bin/env python3
"""Writes icons.bmp: a strip of three 16x16 icons (a red, a green and a blue square of 8x8
in the middle) on black, the colour the tasks pane is told to leave transparent."""
import struct

W, H = 48, 16
COLOURS = [(255, 0, 0), (0, 160, 0), (0, 0, 255)]
rows = []
for y in range(H - 1, -1, -1):  # bottom-up
    row = b""
    for x in range(W):
        r, g, b = 0, 0, 0
        if 4 <= x % 16 < 12 and 4 <= y < 12:
            r, g, b = COLOURS[x // 16]
        row += bytes((b, g, r))
    rows.append(row)
pixels = b"".join(rows)
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
with open(__file__.replace("make_icons.py", "icons.bmp"), "wb") as f:
    f.write(header + info + pixels)
