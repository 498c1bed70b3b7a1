#!/bin/sh
# Makes the palette BMP fixtures as PC tools write them, and reference.rgba,
# their pixels as an independent decoder (Pillow) reads them:
#   sh make_fixtures.sh      (needs Debian's imagemagick and python3-pil)
# ImageMagick writes the 1-, 4- and 8-bit palettes and RLE8; it writes no
# RLE4, so make_rle4.py encodes pal4.bmp's indices the way the Windows
# encoder does (runs, absolute runs of three or more, end of line, end of
# bitmap).
set -eu
cd "$(dirname "$0")"
src=../pngsuite/basn2c08.png
convert=/usr/bin/convert
$convert $src -resize '37x23!' -colors 2 -type Palette -compress None BMP3:pal1.bmp
$convert $src -resize '37x23!' -colors 16 -type Palette -compress None BMP3:pal4.bmp
$convert $src -resize '37x23!' -colors 256 -type Palette -compress None BMP3:pal8.bmp
$convert $src -resize '37x23!' -colors 200 -type Palette -compress RLE BMP3:rle8.bmp
/usr/bin/python3 make_rle4.py pal4.bmp rle4.bmp
/usr/bin/python3 make_reference.py
