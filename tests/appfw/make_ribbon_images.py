#!/usr/bin/env python3
"""Writes the ribbon tests' image strips: ribbon_small.bmp (twelve 16 x 16 images) and
ribbon_large.bmp (six 32 x 32 images). Each image is a filled shape in its own colour on
magenta, the colour the ribbon leaves transparent."""
import os
import struct

MAGENTA = (255, 0, 255)
COLOURS = [(200, 40, 40), (40, 150, 40), (40, 80, 200), (220, 150, 0), (120, 60, 160), (0, 140, 140),
           (90, 90, 90), (160, 100, 40), (30, 120, 220), (200, 60, 140), (60, 160, 100), (20, 40, 120)]


def shape(i, x, y, n):
    """Whether the pixel (x, y) of image i, n pixels square, is inside its shape."""
    m = n // 8
    kind = i % 3
    if kind == 0:  # square
        return m <= x < n - m and m <= y < n - m
    if kind == 1:  # disc
        c = (n - 1) / 2
        return (x - c) ** 2 + (y - c) ** 2 <= (n / 2 - m) ** 2
    return abs(x - (n - 1) / 2) <= (y - m) / 2 and m <= y < n - m  # triangle


def write(name, n, count):
    w, h = n * count, n
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(w):
            i = x // n
            r, g, b = COLOURS[i % len(COLOURS)] if shape(i, x % n, y, n) else MAGENTA
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as f:
        f.write(header + info + pixels)


write("ribbon_small.bmp", 16, 12)
write("ribbon_large.bmp", 32, 6)
