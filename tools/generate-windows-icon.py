#!/usr/bin/env python3
"""Draws packaging/pictorel.svg's shapes as the Windows icon
platform/windows/pictorel.ico: 16, 24, 32, 48 and 256 pixels, each a PNG.

Run again after changing the picture: python3 tools/generate-windows-icon.py
"""
import math
import os
import struct
import zlib

BLUE = (0x3A, 0x6E, 0xA5)
YELLOW = (0xFF, 0xD2, 0x3F)
RIM = (0xB5, 0x89, 0x00)
DARK = (0x3B, 0x2F, 0x20)


def in_rounded_rect(x, y, left, top, size, radius):
    cx = min(max(x, left + radius), left + size - radius)
    cy = min(max(y, top + radius), top + size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


# The smile: the quadratic curve from (44, 74) over (64, 94) to (84, 74).
SMILE = [((1 - t) ** 2 * 44 + 2 * (1 - t) * t * 64 + t * t * 84,
          (1 - t) ** 2 * 74 + 2 * (1 - t) * t * 94 + t * t * 74)
         for t in (k / 48 for k in range(49))]


def near_smile(x, y, half_width):
    for (ax, ay), (bx, by) in zip(SMILE, SMILE[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half_width * half_width:
            return True
    return False


def colour_at(x, y):
    """The picture's colour at (x, y) in its 128-unit square, None outside."""
    if near_smile(x, y, 3):
        return DARK
    for ex in (50, 78):
        if (x - ex) ** 2 + (y - 54) ** 2 <= 36:
            return DARK
    distance = math.hypot(x - 64, y - 64)
    if distance <= 38:
        return YELLOW
    if distance <= 42:
        return RIM
    if in_rounded_rect(x, y, 8, 8, 112, 20):
        return BLUE
    return None


def draw(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * 128 / size
                    y = (py + (sy + 0.5) / samples) * 128 / size
                    colour = colour_at(x, y)
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a:
                row += bytes([r // a, g // a, b // a, a * 255 // (samples * samples)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    sizes = [16, 24, 32, 48, 256]
    images = [draw(size) for size in sizes]
    icon = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, image in zip(sizes, images):
        icon += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(root, "platform", "windows", "pictorel.ico"), "wb") as out:
        out.write(icon + b"".join(images))


if __name__ == "__main__":
    main()
