#!/usr/bin/env python3
"""Draws the feedback dialog's picture (bitmap 364): a speech bubble with lines of text and a
pencil, 48 pixels square on pure red, the key colour the dialog paints transparent.
    python3 res/make_web_art.py        (writes res/art/feedback.bmp)"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from bmp_strip import write_strip  # noqa: E402

KEY = (255, 0, 0)
BLUE = (38, 98, 166)
EDGE = (20, 60, 110)
WHITE = (255, 255, 255)
AMBER = (230, 150, 20)
DARK = (60, 60, 60)
SIZE = 48


def in_bubble(x, y):
    # A rounded rectangle with a tail at its lower left.
    l, t, r, b, rad = 3, 5, 45, 33, 7
    if l + rad <= x < r - rad and t <= y < b or l <= x < r and t + rad <= y < b - rad:
        return True
    for cx, cy in ((l + rad, t + rad), (r - rad - 1, t + rad), (l + rad, b - rad - 1), (r - rad - 1, b - rad - 1)):
        if (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad:
            return True
    return 10 <= x < 20 and 33 <= y < 43 and x - 10 <= 43 - y


def pixel(_, x, y):
    # The pencil across the lower right corner, drawn over the bubble.
    d = x + y
    if 60 <= d <= 66 and 25 <= x <= 44:
        return DARK if d in (60, 66) or x <= 27 else AMBER
    if not in_bubble(x, y):
        return KEY
    inner = in_bubble(x - 1, y) and in_bubble(x + 1, y) and in_bubble(x, y - 1) and in_bubble(x, y + 1)
    if not inner:
        return EDGE
    if y in (12, 13, 18, 19, 24, 25) and 10 <= x < (38 if y < 20 else 28):
        return WHITE
    return BLUE


if __name__ == "__main__":
    write_strip(os.path.join(HERE, "art", "feedback.bmp"), SIZE, 1, pixel)
