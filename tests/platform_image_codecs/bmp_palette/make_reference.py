#!/usr/bin/python3
# Writes reference.rgba: the pixels of the BMP fixtures here as Pillow reads
# them. Pillow 9.4 reads an RLE4 absolute run of odd length one nibble short,
# so rle4.bmp, which holds pal4.bmp's picture, gets pal4.bmp's pixels.
# Each record: the file name (16 bytes, NUL-padded), width and height
# (32-bit little-endian), then width * height RGBA pixels, top row first.
import glob
import os
import struct

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "reference.rgba"), "wb") as out:
    for path in sorted(glob.glob(os.path.join(here, "*.bmp"))):
        name = os.path.basename(path)
        source = os.path.join(here, "pal4.bmp") if name == "rle4.bmp" else path
        im = Image.open(source).convert("RGBA")
        out.write(name.encode().ljust(16, b"\0") + struct.pack("<II", *im.size))
        out.write(bytes(c for p in im.getdata() for c in p))
