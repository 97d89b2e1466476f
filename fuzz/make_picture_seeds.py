#!/usr/bin/python3
"""Writes the seed corpus of fuzz_pictures: small pictures of every kind the
decoders take, each behind the target's two option bytes.

PNG and GIF are built here from their formats; JPEG comes from ImageMagick's
convert, WebP from libwebp's encoder called through ctypes.

usage: fuzz/make_picture_seeds.py [FOLDER]   (default fuzz/corpus/pictures)
"""
import ctypes
import ctypes.util
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# --png with Mitchell, sizes 16 and 32; no --png, Lanczos3, sizes 0 and 17;
# box, sizes 24, 33 and 72.
OPTIONS = [bytes([1, 0b00010010]), bytes([2, 0b00000101]), bytes([0, 0b01101000])]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, depth, colour, rows, extra=b"", interlace=0):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    data = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b""))


def rgba_rows(width, height):
    return [bytes(v for x in range(width)
                  for v in (x * 40 % 256, y * 60 % 256, 128, 255 if (x + y) % 3 else 0))
            for y in range(height)]


def gif(width, height, frame_width, frame_height):
    """A screen with one frame, every pixel its own LZW code after a clear code."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\xff\x00\x00\x00\x00\xff"
    out += b"\x21\xf9\x04\x01\x0a\x00\x01\x00"
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, frame_width, frame_height, 0)
    codes = []
    for i in range(frame_width * frame_height):
        codes += [4, i % 2]
    codes.append(5)
    bits = 0
    count = 0
    data = bytearray()
    for code in codes:
        bits |= code << count
        count += 3
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits)
    out += b"\x02"
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        out += bytes([len(block)]) + bytes(block)
    return out + b"\x00\x3b"


def webp(width, height, lossless):
    library = ctypes.CDLL(ctypes.util.find_library("webp") or "libwebp.so.7")
    pixels = b"".join(rgba_rows(width, height))
    output = ctypes.POINTER(ctypes.c_uint8)()
    if lossless:
        size = library.WebPEncodeLosslessRGBA(pixels, width, height, width * 4, ctypes.byref(output))
    else:
        size = library.WebPEncodeRGBA(pixels, width, height, width * 4, ctypes.c_float(75),
                                      ctypes.byref(output))
    data = ctypes.string_at(output, size)
    library.WebPFree(output)
    return data


def jpeg(width, height, progressive):
    with tempfile.TemporaryDirectory() as folder:
        target = os.path.join(folder, "seed.jpg")
        command = ["convert", "-size", f"{width}x{height}", "gradient:red-blue", "-quality", "80"]
        if progressive:
            command += ["-interlace", "JPEG"]
        subprocess.run(command + [target], check=True)
        with open(target, "rb") as file:
            return file.read()


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__),
                                                              "corpus", "pictures")
    os.makedirs(folder, exist_ok=True)
    gray16 = [b"".join(struct.pack(">H", (x * 9000 + y * 300) % 65536) for x in range(20))
              for y in range(9)]
    palette = [bytes((x + y) % 4 for x in range(12)) for y in range(12)]
    seeds = {
        "png-rgba": png(40, 30, 8, 6, rgba_rows(40, 30)),
        "png-of-size-32": png(32, 20, 8, 6, rgba_rows(32, 20)),
        "png-gray-16-bit": png(20, 9, 16, 0, gray16),
        "png-palette-transparency": png(12, 12, 8, 3, palette,
                                        chunk(b"PLTE", bytes(range(12))) +
                                        chunk(b"tRNS", b"\x00\x80")),
        "png-interlaced": png(9, 9, 8, 6, rgba_rows(9, 9), interlace=1),
        "png-truncated": png(32, 32, 8, 6, rgba_rows(32, 32))[:60],
        "png-over-budget": png(4097, 1, 8, 6, rgba_rows(1, 1)),
        "gif-frame": gif(5, 3, 5, 3),
        "gif-small-frame-on-large-screen": gif(300, 200, 2, 2),
        "gif-frame-beyond-screen": gif(2, 2, 4, 4),
        "jpeg-baseline": jpeg(30, 20, False),
        "jpeg-progressive": jpeg(20, 41, True),
        "webp-lossless": webp(17, 9, True),
        "webp-lossy": webp(24, 24, False),
    }
    for name, data in seeds.items():
        for number, options in enumerate(OPTIONS):
            with open(os.path.join(folder, f"{name}-{number}"), "wb") as file:
                file.write(options + data)


main()
