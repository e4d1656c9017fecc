#!/usr/bin/env python3
"""Writes the report's pictures into image/: the logo and the four severity marks (16 x 16).

A small GIF89a writer of its own: a 16-colour palette and LZW codes of fixed width, the code
table cleared before it would grow, which every GIF reader accepts.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

MIN_CODE_SIZE = 4            # 16 colours
CLEAR = 1 << MIN_CODE_SIZE
END = CLEAR + 1
CODE_WIDTH = MIN_CODE_SIZE + 1
LITERALS_PER_CLEAR = (1 << MIN_CODE_SIZE) - 2


def lzw_fixed(pixels):
    codes = [CLEAR]
    run = 0
    for p in pixels:
        if run == LITERALS_PER_CLEAR:
            codes.append(CLEAR)
            run = 0
        codes.append(p)
        run += 1
    codes.append(END)
    out, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += CODE_WIDTH
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def write_gif(path, width, height, palette, pixels, transparent=None):
    palette = list(palette) + [(0, 0, 0)] * (16 - len(palette))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | 0x03, 0, 0)
    for r, g, b in palette:
        data += bytes((r, g, b))
    if transparent is not None:
        data += bytes((0x21, 0xF9, 4, 1, 0, 0, transparent, 0))
    data += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    data.append(MIN_CODE_SIZE)
    body = lzw_fixed(pixels)
    for i in range(0, len(body), 255):
        chunk = body[i:i + 255]
        data.append(len(chunk))
        data += chunk
    data += b"\x00;"
    with open(path, "wb") as f:
        f.write(bytes(data))


def disc_mark(fill, mark):
    """A filled disc with a white sign drawn from the 16-row pattern."""
    palette = [(255, 255, 255), fill, (255, 255, 255), tuple(max(0, c - 60) for c in fill)]
    px = []
    for y in range(16):
        for x in range(16):
            dx, dy = x - 7.5, y - 7.5
            d = dx * dx + dy * dy
            if d > 60:
                px.append(0)
            elif mark[y][x] == "#":
                px.append(2)
            elif d > 44:
                px.append(3)
            else:
                px.append(1)
    return palette, px


INFO = [
    "................", "................", ".......##.......", ".......##.......",
    "................", "......###.......", ".......##.......", ".......##.......",
    ".......##.......", ".......##.......", ".......##.......", "......####......",
    "................", "................", "................", "................",
]
NOTICE = [
    "................", "................", "......####......", ".....##..##.....",
    ".........##.....", "........##......", ".......##.......", ".......##.......",
    "................", ".......##.......", ".......##.......", "................",
    "................", "................", "................", "................",
]
WARNING = [
    "................", "................", ".......##.......", ".......##.......",
    ".......##.......", ".......##.......", ".......##.......", ".......##.......",
    ".......##.......", "................", ".......##.......", ".......##.......",
    "................", "................", "................", "................",
]
CRITICAL = [
    "................", "................", "................", "....##....##....",
    ".....##..##.....", "......####......", ".......##.......", "......####......",
    ".....##..##.....", "....##....##....", "................", "................",
    "................", "................", "................", "................",
]


def logo():
    """A 96 x 24 banner: a blue bar with a stylised eye over a process tree."""
    w, h = 96, 24
    palette = [(255, 255, 255), (31, 73, 125), (79, 129, 189), (255, 255, 255), (242, 160, 40)]
    px = []
    for y in range(h):
        for x in range(w):
            c = 1 if y < 3 or y > 20 else 2
            # The eye: an ellipse with an orange pupil, left.
            ex, ey = (x - 14) / 10.0, (y - 11.5) / 6.0
            if ex * ex + ey * ey <= 1.0:
                c = 3
                if (x - 14) ** 2 + (y - 11.5) ** 2 <= 10:
                    c = 4
            # Three bars of a tree, right of the eye.
            for i, (x0, yy) in enumerate(((30, 7), (36, 11), (42, 15))):
                if yy <= y <= yy + 1 and x0 <= x <= 90 - 12 * i:
                    c = 3
            px.append(c)
    return w, h, palette, px


def main():
    out = os.path.join(HERE, "image")
    os.makedirs(out, exist_ok=True)
    for name, fill, mark in (("Info.gif", (52, 120, 200), INFO), ("Notice.gif", (60, 160, 80), NOTICE),
                             ("Warning.gif", (230, 150, 20), WARNING), ("critical.gif", (200, 40, 40), CRITICAL)):
        palette, px = disc_mark(fill, mark)
        write_gif(os.path.join(out, name), 16, 16, palette, px, transparent=0)
    w, h, palette, px = logo()
    write_gif(os.path.join(out, "tarvik.gif"), w, h, palette, px)


if __name__ == "__main__":
    main()
