#!/usr/bin/python3
# Writes reference.rgba: the pixels of every valid file of this PNG suite as
# an independent decoder (Pillow, Debian's python3-pil) reads them, for the
# decoder test to compare with. Run it again only when the suite changes:
#   /usr/bin/python3 make_reference.py
#
# Each record: the file name (16 bytes, NUL-padded), width and height
# (32-bit little-endian), then width * height RGBA pixels, row by row.
# Samples are 8-bit, gamma left alone (the instrument shows what the file
# holds); 16-bit samples keep their high byte, which is within one level of
# any correct 16-to-8 scaling. Pillow keeps 16-bit grey as 32-bit integers
# and reduces 16-bit colour itself, so both are converted here; it also
# compares a grey colour key of fewer than 8 bits with the widened samples,
# so that key is widened here first.
import glob
import os
import struct

from PIL import Image


def rgba_pixels(path):
    im = Image.open(path)
    im.load()
    trns = im.info.get("transparency")
    if im.mode in ("I", "I;16", "I;16B"):
        out = []
        for v in im.getdata():
            g = v >> 8
            out.append((g, g, g, 0 if trns is not None and v == trns else 255))
        return im.size, out
    with open(path, "rb") as f:
        depth = f.read(25)[24]  # IHDR bit depth
    if im.mode == "L" and isinstance(trns, int) and depth < 8:
        key = trns * 255 // ((1 << depth) - 1)
        return im.size, [(g, g, g, 0 if g == key else 255) for g in im.getdata()]
    if im.mode == "RGB" and isinstance(trns, tuple) and max(trns) > 255:
        # A 16-bit colour key: Pillow compares it with 8-bit samples, so the
        # key is reduced the same way here.
        key = tuple(c >> 8 for c in trns)
        return im.size, [p + ((0,) if p == key else (255,)) for p in im.convert("RGB").getdata()]
    return im.size, list(im.convert("RGBA").getdata())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "reference.rgba"), "wb") as out:
        for path in sorted(glob.glob(os.path.join(here, "*.png"))):
            name = os.path.basename(path)
            if name.startswith("x"):  # the suite's corrupt files
                continue
            (w, h), pixels = rgba_pixels(path)
            out.write(name.encode().ljust(16, b"\0") + struct.pack("<II", w, h))
            out.write(bytes(c for p in pixels for c in p))


main()
