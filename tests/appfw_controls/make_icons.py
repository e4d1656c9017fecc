#!/usr/bin/env python3
"""Writes icons.bmp: a strip of three 16x16 icons (a red, a green and a blue square of 8x8
in the middle) on black, the colour the tasks pane is told to leave transparent."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from bmp_strip import write_strip  # noqa: E402

COLOURS = [(255, 0, 0), (0, 160, 0), (0, 0, 255)]


def pixel(i, x, y):
    return COLOURS[i] if 4 <= x < 12 and 4 <= y < 12 else (0, 0, 0)


write_strip(os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons.bmp"), 16, 3, pixel)
