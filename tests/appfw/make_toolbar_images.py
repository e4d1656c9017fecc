#!/usr/bin/env python3
"""Writes the toolbar tests' image strips: 24-bit bitmaps of 16x15 images on the strip grey."""
import struct

GREY = (192, 192, 192)
COLOURS = [(200, 30, 30), (30, 160, 30), (30, 30, 200)]


def write_strip(path, images):
    width, height = 16 * len(images), 15
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            r, g, b = images[x // 16] if 3 <= x % 16 <= 12 and 3 <= y <= 11 else GREY
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * (stride - width * 3))
    pixels = b"".join(reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)))
        f.write(header + pixels)


write_strip("toolbar_strip.bmp", COLOURS)
write_strip("toolbar_short.bmp", COLOURS[:1])
