#!/usr/bin/env python3
"""Draws the activity pages' pictures: the local toolbar's strip (Refresh, Export, Auto Scroll;
16 x 15 on grey) and the 18-icon strip of bitmap 363 (16 pixels, black is transparent): 0 the
event pane's field mark, 1-4 the severities (information, notice, warning, critical), 5-17 the
dashboard's marks. Simple shapes drawn pixel by pixel, so the art is ours and can be made again:
    python3 res/make_views_art.py        (writes into res/art/)"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from bmp_strip import write_strip  # noqa: E402

ART = os.path.join(HERE, "art")
GREY = (192, 192, 192)
BLACK = (0, 0, 0)
INK = (40, 40, 40)  # never pure black: that is the icon strip's transparent colour
WHITE = (255, 255, 255)
BLUE = (54, 118, 200)
GREEN = (101, 152, 58)
AMBER = (242, 113, 22)
RED = (220, 49, 56)
TEAL = (0, 128, 128)
PURPLE = (110, 60, 160)
SLATE = (90, 110, 130)


def disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x, y, l, t, r, b):
    return l <= x < r and t <= y < b


def toolbar_pixel(i, x, y):
    if i == 0:  # Refresh: a ring with a gap and an arrow head
        ring = disc(x, y, 7.5, 7, 6) and not disc(x, y, 7.5, 7, 4)
        if ring and not (x > 8 and y < 5):
            return GREEN
        if rect(x, y, 10, 1, 15, 3) or rect(x, y, 12, 3, 15, 6):
            return GREEN
    elif i == 1:  # Export: a page with an arrow leaving it
        if rect(x, y, 2, 1, 10, 14):
            return INK if x in (2, 9) or y in (1, 13) else WHITE
        if rect(x, y, 6, 7, 14, 9) or (rect(x, y, 12, 5, 13, 11)) or rect(x, y, 13, 6, 14, 10):
            return BLUE
    else:  # Auto Scroll: rows with a downward arrow
        if rect(x, y, 1, 2, 9, 3) or rect(x, y, 1, 6, 9, 7) or rect(x, y, 1, 10, 9, 11):
            return INK
        if rect(x, y, 11, 1, 13, 10) or (rect(x, y, 9, 10, 15, 11)) or rect(x, y, 10, 11, 14, 12) or rect(x, y, 11, 12, 13, 13):
            return BLUE
    return GREY


def icon_pixel(i, x, y):
    if i == 0:  # field mark: a small blue square
        return BLUE if rect(x, y, 5, 5, 11, 11) else BLACK
    if i == 1:  # information: blue disc with an i
        if disc(x, y, 7.5, 7.5, 7):
            return WHITE if (rect(x, y, 7, 3, 9, 5) or rect(x, y, 7, 6, 9, 13)) else BLUE
        return BLACK
    if i == 2:  # notice: green disc with a bar
        if disc(x, y, 7.5, 7.5, 7):
            return WHITE if rect(x, y, 4, 7, 12, 9) else GREEN
        return BLACK
    if i == 3:  # warning: amber triangle with a mark
        half = (y - 1) / 2.0
        if 1 <= y <= 14 and abs(x - 7.5) <= half + 0.5:
            return INK if (rect(x, y, 7, 5, 9, 10) or rect(x, y, 7, 11, 9, 13)) else AMBER
        return BLACK
    if i == 4:  # critical: red disc with a cross
        if disc(x, y, 7.5, 7.5, 7):
            d1, d2 = abs((x - 7.5) - (y - 7.5)), abs((x - 7.5) + (y - 7.5))
            return WHITE if (d1 < 1.2 or d2 < 1.2) and disc(x, y, 7.5, 7.5, 4.5) else RED
        return BLACK
    # 5-17: dashboard marks, bars of a chart in turning colours
    colours = [BLUE, GREEN, AMBER, RED, TEAL, PURPLE, SLATE]
    c = colours[(i - 5) % len(colours)]
    heights = [(i * 3 + k * 5) % 11 + 3 for k in range(3)]
    for k, h in enumerate(heights):
        if rect(x, y, 2 + 4 * k, 15 - h, 5 + 4 * k, 15):
            return c
    if y == 15 or x == 0:
        return INK
    return BLACK


def write_toolbar(path, count):
    """Toolbar strips are 15 pixels high: 16 x 15 images side by side, 24-bit bottom-up."""
    w, h = 16 * count, 15
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = toolbar_pixel(x // 16, x % 16, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def main():
    os.makedirs(ART, exist_ok=True)
    write_toolbar(os.path.join(ART, "activity_toolbar.bmp"), 3)
    write_strip(os.path.join(ART, "event_icons.bmp"), 16, 18, icon_pixel)


if __name__ == "__main__":
    main()
