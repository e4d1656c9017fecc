#!/usr/bin/env python3
"""Writes the site's pictures: RecentRpt.gif (16 x 16), the page mark in front of each recent
report on the report cover, and logo.gif. The GIF writer is the report template's."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
loaderSpec = importlib.util.spec_from_file_location("report_images", os.path.join(ROOT, "res", "ReportTemplates", "make_images.py"))
gif = importlib.util.module_from_spec(loaderSpec)
loaderSpec.loader.exec_module(gif)

PALETTE = [(255, 255, 255), (40, 80, 150), (200, 215, 240), (120, 120, 120)] + [(0, 0, 0)] * 12


def recent_report():
    # A sheet with a folded corner and three text lines.
    px = []
    for y in range(16):
        for x in range(16):
            if x in (2, 13) and 1 <= y <= 14 or y in (1, 14) and 2 <= x <= 13:
                c = 1
            elif 3 <= x <= 12 and 2 <= y <= 13:
                c = 3 if y in (5, 8, 11) and 4 <= x <= 11 else 2
            else:
                c = 0
            if x >= 10 and y <= 4 and x - 10 > y - 1:
                c = 0
            px.append(c)
    return px


def main():
    gif.write_gif(os.path.join(HERE, "RecentRpt.gif"), 16, 16, PALETTE, recent_report(), transparent=0)
    lw, lh = 48, 16
    logo = [1 if (x // 4 + y // 4) % 2 else 2 for y in range(lh) for x in range(lw)]
    gif.write_gif(os.path.join(HERE, "logo.gif"), lw, lh, PALETTE, logo)


if __name__ == "__main__":
    main()
