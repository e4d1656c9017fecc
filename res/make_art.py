#!/usr/bin/env python3
"""Draws the program's pictures: the ribbon's image strips (16 and 32 pixels, magenta is
transparent), the menu-image strip of toolbar 179 (16 x 15 on grey) and the three icons
(program, process tree pane in 16 colours and in high colour). Every picture is a few simple
shapes, drawn here pixel by pixel so that the art is ours and can be made again:
    python3 res/make_art.py        (writes into res/art/)"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from bmp_strip import write_strip  # noqa: E402

ART = os.path.join(HERE, "art")
MAGENTA = (255, 0, 255)
GREY = (192, 192, 192)

BLUE = (38, 98, 166)
LIGHT_BLUE = (120, 170, 220)
GREEN = (56, 142, 60)
RED = (198, 40, 40)
AMBER = (230, 150, 20)
DARK = (60, 60, 60)
WHITE = (255, 255, 255)
PAPER = (250, 250, 245)
PURPLE = (110, 60, 160)
TEAL = (0, 128, 128)


def disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x, y, l, t, r, b):
    return l <= x < r and t <= y < b


def outline(x, y, l, t, r, b, w=1):
    return rect(x, y, l, t, r, b) and not rect(x, y, l + w, t + w, r - w, b - w)


def near_segment(x, y, ax, ay, bx, by, w):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= w * w


def page(x, y, n):
    """A sheet with a folded corner and three text lines: colour or None."""
    s = n / 16
    l, t, r, b = int(3 * s), int(1 * s), int(13 * s), int(15 * s)
    if not rect(x, y, l, t, r, b):
        return None
    if x - l > (r - l) - (y - t) + (r - l) * 0.6:
        return None
    if outline(x, y, l, t, r, b, max(1, int(s))):
        return DARK
    for k in range(3):
        if rect(x, y, l + int(2 * s), t + int((4 + 3 * k) * s), r - int(2 * s), t + int((5 + 3 * k) * s)):
            return LIGHT_BLUE
    return PAPER


# The ribbon's images, by index: what the ribbon description's image= numbers mean.
def ribbon_image(i, x, y, n):
    s = n / 16
    c = (n - 1) / 2
    if i == 0:  # start: a green triangle pointing right
        if x >= 4 * s and x <= 13 * s and abs(y - c) <= (x - 4 * s) * 0.0 + (13 * s - x) * 0.62:
            return GREEN
    elif i == 1:  # stop: a red square
        if rect(x, y, 3 * s, 3 * s, 13 * s, 13 * s):
            return RED
    elif i == 2:  # filters: a funnel
        if y >= 2 * s and y < 7 * s and abs(x - c) <= 6 * s - (y - 2 * s) * 0.9:
            return BLUE
        if y >= 7 * s and y < 14 * s and abs(x - c) <= 1.5 * s:
            return BLUE
    elif i == 3:  # clear: a red cross over a page
        if near_segment(x, y, 4 * s, 4 * s, 12 * s, 12 * s, 1.3 * s) or near_segment(x, y, 12 * s, 4 * s, 4 * s, 12 * s, 1.3 * s):
            return RED
        return page(x, y, n)
    elif i == 4:  # report: a page with a bar chart
        if rect(x, y, 9 * s, 9 * s, 10.5 * s, 14 * s) or rect(x, y, 11.5 * s, 6 * s, 13 * s, 14 * s):
            return AMBER
        return page(x, y, n)
    elif i == 5:  # copy: two pages
        back = page(x - int(2 * s), y + int(0 * s), n)
        front = page(x + int(2 * s), y - int(0 * s), n)
        return back or front
    elif i == 6:  # select all: a dashed frame around lines
        if outline(x, y, 1 * s, 1 * s, 15 * s, 15 * s, max(1, int(s))) and int((x + y) / (2 * s)) % 2 == 0:
            return DARK
        for k in range(3):
            if rect(x, y, 4 * s, (4 + 3 * k) * s, 12 * s, (5.5 + 3 * k) * s):
                return BLUE
    elif i == 7:  # options: a cog
        d = math.hypot(x - c, y - c)
        a = math.atan2(y - c, x - c)
        tooth = 6.5 * s if math.cos(8 * a) > 0.2 else 5 * s
        if d <= tooth and d >= 2 * s:
            return DARK
    elif i == 8:  # process tree: boxes on branches
        if rect(x, y, 2 * s, 2 * s, 7 * s, 6 * s) or rect(x, y, 8 * s, 7 * s, 13 * s, 10 * s) or rect(x, y, 8 * s, 12 * s, 13 * s, 15 * s):
            return BLUE
        if rect(x, y, 4 * s, 6 * s, 5 * s, 14 * s) or rect(x, y, 4 * s, 8 * s, 8 * s, 9 * s) or rect(x, y, 4 * s, 13 * s, 8 * s, 14 * s):
            return DARK
    elif i == 9:  # event property: a list with a highlighted row
        if outline(x, y, 2 * s, 2 * s, 14 * s, 14 * s, max(1, int(s))):
            return DARK
        if rect(x, y, 3 * s, 6 * s, 13 * s, 8 * s):
            return AMBER
        if rect(x, y, 4 * s, 10 * s, 12 * s, 11 * s) or rect(x, y, 4 * s, 4 * s, 12 * s, 5 * s):
            return LIGHT_BLUE
    elif i == 10:  # status bar: a window with a bar at its foot
        if outline(x, y, 1 * s, 2 * s, 15 * s, 14 * s, max(1, int(s))):
            return DARK
        if rect(x, y, 1 * s, 11 * s, 15 * s, 14 * s):
            return BLUE
    elif i == 11:  # caption bar: a window with a bar under its top
        if outline(x, y, 1 * s, 2 * s, 15 * s, 14 * s, max(1, int(s))):
            return DARK
        if rect(x, y, 1 * s, 2 * s, 15 * s, 5 * s):
            return TEAL
    elif i == 12:  # context help: a question mark in a disc
        if disc(x, y, c, c, 7 * s):
            inner = (near_segment(x, y, 6 * s, 6 * s, 8 * s, 4 * s, 1.1 * s) or near_segment(x, y, 8 * s, 4 * s, 10 * s, 6 * s, 1.1 * s)
                     or near_segment(x, y, 10 * s, 6 * s, 8 * s, 9 * s, 1.1 * s) or disc(x, y, 8 * s, 12 * s, 1.1 * s))
            return WHITE if inner else BLUE
    elif i == 13:  # home page: a house
        if y >= 3 * s and y < 8 * s and abs(x - c) <= (y - 2 * s) * 1.1:
            return RED
        if rect(x, y, 4 * s, 8 * s, 12 * s, 14 * s):
            return AMBER if not rect(x, y, 7 * s, 10 * s, 9 * s, 14 * s) else DARK
    elif i == 14:  # feedback: an envelope
        if rect(x, y, 1 * s, 4 * s, 15 * s, 13 * s):
            if near_segment(x, y, 1 * s, 4 * s, c, 9 * s, 0.8 * s) or near_segment(x, y, 15 * s, 4 * s, c, 9 * s, 0.8 * s):
                return DARK
            return PAPER if not outline(x, y, 1 * s, 4 * s, 15 * s, 13 * s, max(1, int(s))) else DARK
    elif i == 15:  # about: an i in a disc
        if disc(x, y, c, c, 7 * s):
            return WHITE if (rect(x, y, 7 * s, 7 * s, 9 * s, 12.5 * s) or disc(x, y, 8 * s, 4.5 * s, 1.1 * s)) else GREEN
    elif i == 16:  # open: a folder
        if rect(x, y, 1 * s, 4 * s, 7 * s, 6 * s) or rect(x, y, 1 * s, 6 * s, 15 * s, 14 * s):
            return AMBER if not outline(x, y, 1 * s, 6 * s, 15 * s, 14 * s, max(1, int(s))) else (150, 90, 10)
    elif i == 17:  # save: a disk
        if rect(x, y, 2 * s, 2 * s, 14 * s, 14 * s):
            if rect(x, y, 5 * s, 2 * s, 11 * s, 6 * s):
                return WHITE
            if rect(x, y, 4 * s, 9 * s, 12 * s, 14 * s):
                return PAPER
            return PURPLE
    elif i == 18:  # exit: an arrow out of a door
        if outline(x, y, 2 * s, 2 * s, 9 * s, 14 * s, max(1, int(s))):
            return DARK
        if near_segment(x, y, 6 * s, c, 14 * s, c, 1.1 * s) or near_segment(x, y, 14 * s, c, 11 * s, c - 3 * s, 1.1 * s) or near_segment(x, y, 14 * s, c, 11 * s, c + 3 * s, 1.1 * s):
            return RED
    return None


RIBBON_IMAGES = 19


def write_ribbon(name, n):
    def pixel(i, x, y):
        return ribbon_image(i, x, y, n) or MAGENTA

    write_strip(os.path.join(ART, name), n, RIBBON_IMAGES, pixel)


# Images of toolbar 179, in the order of its buttons (see frame.rc): open, save, copy, print,
# start, stop, about. They are 16 x 15 on the strip grey.
TOOLBAR_IMAGES = [16, 17, 5, 3, 0, 1, 15]


def write_toolbar(name):
    w, h = 16 * len(TOOLBAR_IMAGES), 15
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = ribbon_image(TOOLBAR_IMAGES[x // 16], x % 16, y, 16) or GREY
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(os.path.join(ART, name), "wb") as f:
        f.write(header + info + pixels)


def program_icon(x, y, n):
    """A blue disc with a white activity trace: what the program watches."""
    s = n / 32
    c = (n - 1) / 2
    if not disc(x, y, c, c, 15.5 * s):
        return None
    trace = [(5, 17), (11, 17), (14, 8), (18, 25), (21, 14), (23, 17), (27, 17)]
    for (ax, ay), (bx, by) in zip(trace, trace[1:]):
        if near_segment(x, y, ax * s, ay * s, bx * s, by * s, 1.6 * s):
            return WHITE
    if not disc(x, y, c, c, 14 * s):
        return (20, 60, 110)
    return BLUE


def tree_icon(x, y, n, colours):
    s = n / 16
    box, line = colours
    if rect(x, y, 1 * s, 1 * s, 7 * s, 6 * s) or rect(x, y, 8 * s, 6 * s, 15 * s, 10 * s) or rect(x, y, 8 * s, 11 * s, 15 * s, 15 * s):
        return box
    if rect(x, y, 3.5 * s, 6 * s, 4.5 * s, 14 * s) or rect(x, y, 3.5 * s, 7.5 * s, 8 * s, 8.5 * s) or rect(x, y, 3.5 * s, 12.5 * s, 8 * s, 13.5 * s):
        return line
    return None


def write_icon(name, sizes, draw):
    """An icon file with one 32-bit image (and its mask) per size."""
    images = []
    for n in sizes:
        xor = bytearray()
        mask = bytearray()
        mask_stride = ((n + 31) // 32) * 4
        for y in range(n - 1, -1, -1):
            bits = 0
            row_mask = bytearray()
            for x in range(n):
                colour = draw(x, y, n)
                if colour is None:
                    xor += bytes((0, 0, 0, 0))
                    bits |= 0x80 >> (x % 8)
                else:
                    r, g, b = colour
                    xor += bytes((b, g, r, 255))
                if x % 8 == 7 or x == n - 1:
                    row_mask.append(bits)
                    bits = 0
            row_mask += b"\0" * (mask_stride - len(row_mask))
            mask += row_mask
        info = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append((n, info + xor + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in images:
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(os.path.join(ART, name), "wb") as f:
        f.write(out)


def main():
    os.makedirs(ART, exist_ok=True)
    write_ribbon("ribbon_small.bmp", 16)
    write_ribbon("ribbon_large.bmp", 32)
    write_toolbar("menu_images.bmp")
    write_icon("tarvik.ico", [32, 16, 48], program_icon)
    # The 16-colour pane icon keeps to the base palette; the high-colour one has shades.
    write_icon("process_tree.ico", [16], lambda x, y, n: tree_icon(x, y, n, ((0, 0, 128), (0, 0, 0))))
    write_icon("process_tree_hc.ico", [16], lambda x, y, n: tree_icon(x, y, n, (BLUE, DARK)))


main()
