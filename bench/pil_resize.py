"""Every PNG of folder IN scaled with Pillow's LANCZOS so that its longer side
is SIZE pixels, saved as PNG into folder OUT. MODE "reduce" first reduces the
picture by the largest whole factor (Pillow's reducing_gap=1.0), "lanczos"
resizes it in one step, and "halve" takes Image.reduce (a box over whole
blocks in sRGB, Pillow's fastest way; 64 px pictures to 32 px are reduce(2)
alone), LANCZOS only for what a whole factor leaves.

usage: pil_resize.py IN OUT [SIZE] [COMPRESS_LEVEL] [MODE]
"""
import os
import sys
import time

from PIL import Image


def main():
    source, target = sys.argv[1], sys.argv[2]
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 32
    level = int(sys.argv[4]) if len(sys.argv) > 4 else 6
    mode = sys.argv[5] if len(sys.argv) > 5 else "lanczos"
    gap = 1.0 if mode == "reduce" else None
    start = time.perf_counter()
    count = 0
    for name in os.listdir(source):
        if not name.endswith(".png"):
            continue
        with Image.open(os.path.join(source, name)) as image:
            image = image.convert("RGBA")
            width, height = image.size
            if width >= height:
                new = (size, max(1, round(height * size / width)))
            else:
                new = (max(1, round(width * size / height)), size)
            factor = max(width, height) // size
            if mode == "halve" and factor > 1:
                image = image.reduce(factor)
            if new != image.size:
                image = image.resize(new, Image.LANCZOS, reducing_gap=gap)
            image.save(os.path.join(target, name), compress_level=level)
        count += 1
    seconds = time.perf_counter() - start
    print(f"{count} pictures to {size} px in {seconds:.3f} s "
          f"({seconds * 1e6 / max(count, 1):.1f} us each), zlib level {level}, {mode}")


main()
