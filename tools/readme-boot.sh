#!/usr/bin/env bash
# The animated boot at the top of the README: a healthy windowed boot of a
# factory-fresh device, F1 (Quit) at 6 s, recorded by `ulmix run --record`.
#   tools/readme-boot.sh ULMIX            writes docs/images/boot.gif
#   tools/readme-boot.sh ULMIX --check    records it again into a temporary
#                                         folder and compares: the pictures
#                                         at fixed instrument times and the
#                                         length must be those of the file
# The comparison decodes both files with Pillow (Debian's python3-pil).
set -euo pipefail
ulmix=$1
mode=${2:-write}
cd "$(dirname "$0")/.."
target=docs/images/boot.gif
work=$(mktemp -d "${TMPDIR:-/tmp}/ulmix-readme-boot.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$target
[ "$mode" = --check ] && out=$work/boot.gif
ULMIX_DISPLAY=headless "$ulmix" run --root "$work/device" --speed max --keys 6000:F1 --record "$out" >"$work/run.txt" 2>&1 || {
  cat "$work/run.txt"
  exit 1
}
[ "$mode" = --check ] || { grep '^Recording:' "$work/run.txt"; exit 0; }
/usr/bin/python3 - "$target" "$out" <<'PY'
import sys
from PIL import Image, ImageSequence

def shown(path):
    """(start ms, picture) of every image, composited as a viewer shows it."""
    im, t, out = Image.open(path), 0, []
    for frame in ImageSequence.Iterator(im):
        out.append((t, frame.convert("RGB").tobytes()))
        t += frame.info.get("duration", 0)
    return out, t

def differs(a, b):
    """More than quantisation noise: the palettes of the two files differ."""
    if a is None or b is None or len(a) != len(b):
        return True
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a) > 2.0

def at(frames, ms):
    picture = frames[0][1]
    for start, p in frames:
        if start <= ms:
            picture = p
    return picture

(old, old_len), (new, new_len) = shown(sys.argv[1]), shown(sys.argv[2])
# Instants at which the screen stands still: power-on, the firmware's
# screen, the shutdown screen's last picture.
failed = [ms for ms in (100, 4000, old_len - 100) if differs(at(old, ms), at(new, ms))]
if abs(old_len - new_len) > 250:
    failed.append("length %d ms, now %d ms" % (old_len, new_len))
if failed:
    print("docs/images/boot.gif is not current (differs at %s): run tools/readme-boot.sh ULMIX" % failed)
    sys.exit(1)
print("docs/images/boot.gif is current (%d images, %d ms)" % (len(new), new_len))
PY
