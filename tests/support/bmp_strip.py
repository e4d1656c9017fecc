"""Writes an image strip as a 24-bit bottom-up BMP, the form the resource compiler and the
framework's image lists take: count square images of n pixels side by side, each pixel's
colour (r, g, b) asked of pixel(i, x, y), i the image and (x, y) the place inside it."""
import struct


def write_strip(path, n, count, pixel):
    w, h = n * count, n
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(w):
            r, g, b = pixel(x // n, x % n, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)
