#!/usr/bin/env python3
"""Writes the ribbon tests' image strips: ribbon_small.bmp (twelve 16 x 16 images) and
ribbon_large.bmp (six 32 x 32 images). Each image is a filled shape in its own colour on
magenta, the colour the ribbon leaves transparent."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bmp_strip import write_strip  # noqa: E402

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
    def pixel(i, x, y):
        return COLOURS[i % len(COLOURS)] if shape(i, x, y, n) else MAGENTA

    write_strip(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), n, count, pixel)


write("ribbon_small.bmp", 16, 12)
write("ribbon_large.bmp", 32, 6)
