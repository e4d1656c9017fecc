#!/usr/bin/env python3
"""Draws the network page's type-bar icons, bitmap 329: four 32-pixel icons on white (the
transparent colour): 0 conversation (two opposite arrows), 1 web request (a globe), 2 mail (an
envelope), 3 name query (a server with a question mark). Simple shapes drawn pixel by pixel, so
the art is ours and can be made again:
    python3 res/make_network_art.py        (writes into res/art/)"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from bmp_strip import write_strip  # noqa: E402

ART = os.path.join(HERE, "art")
WHITE = (255, 255, 255)
INK = (40, 40, 40)
BLUE = (54, 118, 200)
GREEN = (101, 152, 58)
AMBER = (242, 160, 40)
PAPER = (250, 236, 200)  # never pure white: that is the transparent colour
SLATE = (90, 110, 130)


def disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x, y, l, t, r, b):
    return l <= x < r and t <= y < b


def arrow(x, y, top, right):
    # A shaft 4 high over columns 5..26 and a head at one end.
    shaft = rect(x, y, 6, top + 4, 26, top + 8)
    tip = 27 if right else 4
    dx = (tip - x) if right else (x - tip)
    head = 0 <= dx <= 7 and abs(y - (top + 6)) <= 7 - dx
    return shaft or head


def pixel(i, x, y):
    if i == 0:  # conversation
        if arrow(x, y, 3, True):
            return BLUE
        if arrow(x, y, 15, False):
            return GREEN
        return WHITE
    if i == 1:  # web request
        if disc(x, y, 15.5, 15.5, 13) and not disc(x, y, 15.5, 15.5, 11.5):
            return INK
        if disc(x, y, 15.5, 15.5, 11.5):
            on_line = abs(x - 15.5) < 1 or abs(y - 15.5) < 1 or abs(y - 9) < 0.6 or abs(y - 22) < 0.6
            ellipse = abs(((x - 15.5) / 6.0) ** 2 + ((y - 15.5) / 11.5) ** 2 - 1) < 0.12
            return INK if on_line or ellipse else BLUE
        return WHITE
    if i == 2:  # mail
        if rect(x, y, 3, 7, 29, 25):
            edge = x in (3, 28) or y in (7, 24)
            flap = abs((x - 15.5) * 10 / 13 - (y - 7) * 1.0) < 0.9 or abs(-(x - 15.5) * 10 / 13 - (y - 7)) < 0.9
            return INK if edge or (flap and y <= 17) else PAPER
        return WHITE
    # name query
    if rect(x, y, 5, 4, 27, 28):
        if x in (5, 26) or y in (4, 27) or y in (11, 12, 19, 20):
            return INK
        if rect(x, y, 8, 6, 11, 9) or rect(x, y, 8, 14, 11, 17) or rect(x, y, 8, 22, 11, 25):
            return GREEN
        return SLATE
    if disc(x, y, 26, 26, 5):
        return AMBER
    return WHITE


if __name__ == "__main__":
    write_strip(os.path.join(ART, "network_types.bmp"), 32, 4, pixel)
