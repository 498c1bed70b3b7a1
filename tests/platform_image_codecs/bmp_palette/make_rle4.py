#!/usr/bin/python3
# Re-encodes an uncompressed 4-bit BMP as BI_RLE4: per row, runs of one index
# as encoded runs, stretches of three or more unlike indices as absolute runs
# (padded to 16 bits), then end of line; end of bitmap after the last row.
import struct
import sys

src, dst = sys.argv[1], sys.argv[2]
d = open(src, "rb").read()
off = struct.unpack_from("<I", d, 10)[0]
w, h = struct.unpack_from("<ii", d, 18)
assert struct.unpack_from("<HI", d, 28) == (4, 0) and h > 0
stride = ((w * 4 + 31) // 32) * 4
codes = bytearray()
for row in range(h):  # bottom-up, as stored
    line = d[off + row * stride: off + row * stride + stride]
    px = [(line[i // 2] >> 4) if i % 2 == 0 else (line[i // 2] & 15) for i in range(w)]
    i = 0
    while i < w:
        j = i
        while j < w and j - i < 255 and px[j] == px[i]:
            j += 1
        if j - i >= 2 or w - i < 3:
            n = j - i
            codes += bytes([n, (px[i] << 4) | px[i]])
            i = j
            continue
        j = i
        while j < w and j - i < 255 and not (j + 1 < w and px[j + 1] == px[j]):
            j += 1
        n = max(3, j - i) if w - i >= 3 else w - i
        chunk = px[i:i + n]
        packed = bytes(((chunk[k] << 4) | (chunk[k + 1] if k + 1 < n else 0)) for k in range(0, n, 2))
        codes += bytes([0, n]) + packed + (b"\0" if len(packed) % 2 else b"")
        i += n
    codes += b"\0\0"
codes[-2:] = b"\0\1"  # the last end of line becomes the end of bitmap
header = bytearray(d[:off])
struct.pack_into("<I", header, 2, off + len(codes))
struct.pack_into("<II", header, 30, 2, len(codes))  # BI_RLE4, image size
open(dst, "wb").write(bytes(header) + bytes(codes))
