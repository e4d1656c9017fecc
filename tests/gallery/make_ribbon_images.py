#!/usr/bin/env python3
"""Writes the gallery's ribbon image strips: ribbon_small.bmp (eight 16 x 16 images) and
ribbon_large.bmp (eight 32 x 32 images), 24-bit, each image a shape of its own colour on
magenta, the colour the ribbon leaves transparent. Run it again after changing the images."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bmp_strip import write_strip  # noqa: E402

MAGENTA = (255, 0, 255)
COLOURS = [(46, 117, 182), (84, 130, 53), (191, 144, 0), (192, 80, 77), (112, 48, 160), (0, 128, 128),
           (89, 89, 89), (197, 90, 17)]


def inside(kind, x, y, n):
    """Whether pixel (x, y) of an n-pixel image of the kind lies in its shape."""
    m = max(1, n // 8)
    c = (n - 1) / 2
    if kind == 0:  # ring
        d = (x - c) ** 2 + (y - c) ** 2
        return (n / 2 - 3 * m) ** 2 <= d <= (n / 2 - m) ** 2
    if kind == 1:  # arrow to the right
        return (m <= x < n // 2 and n // 3 <= y < n - n // 3) or (n // 2 <= x < n - m and abs(y - c) <= (n - m - x))
    if kind == 2:  # padlock
        body = m <= x < n - m and n // 2 <= y < n - m
        shackle = (x - c) ** 2 + (y - n // 2) ** 2 <= (n / 3) ** 2 and not (x - c) ** 2 + (y - n // 2) ** 2 <= (n / 3 - m) ** 2
        return body or (shackle and y < n // 2)
    if kind == 3:  # page
        return n // 5 <= x < n - n // 5 and m <= y < n - m and not (x > n - n // 3 and y < n // 3 and x - y > n // 3)
    if kind == 4:  # two panes
        return m <= x < n - m and m <= y < n - m and not (n // 2 - m // 2 <= x <= n // 2 + m // 2)
    if kind == 5:  # bars
        return m <= y < n - m and (x // max(1, n // 6)) % 2 == 0 and y >= n - (x + n // 2) // 2 * 2 + m
    if kind == 6:  # square
        return 2 * m <= x < n - 2 * m and 2 * m <= y < n - 2 * m
    return abs(x - c) + abs(y - c) <= n / 2 - m  # diamond


def write(name, n, count):
    def pixel(i, x, y):
        return COLOURS[i % len(COLOURS)] if inside(i % 8, x, y, n) else MAGENTA

    write_strip(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), n, count, pixel)


write("ribbon_small.bmp", 16, 8)
write("ribbon_large.bmp", 32, 8)
