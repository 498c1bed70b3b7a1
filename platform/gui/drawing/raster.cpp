// Pixel work of the device contexts: resolving a DC to its pixels and clip,
// rectangle fills, lines with the end point excluded, and block copies.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gui/drawing/frame.h"
#include "platform/gui/drawing/gdi_internal.h"

namespace plat {

// Turns drawing calls on a DC into writes to a 24-bit pixel buffer. A call puts a DrawTarget on
// the stack, AcquireTarget fills in its pixels, offset and clip, and the call adds the offset to
// its coordinates before the pixel code writes inside the clip rectangles. For a window DC the
// target holds the display frame lock until it is destroyed. Writers set drew, and from it the
// destructor marks the DC, which makes DeleteDC publish the frame, and reports the change.
DrawTarget::~DrawTarget() {
  if (windowDc && drew) {
    // The target gives up its lock first, so that NotifyFrameChanged does not run under it.
    if (lock.owns_lock()) lock.unlock();
    if (dc) dc->drewOnDisplay = true;
    NotifyFrameChanged();
  }
}

bool AcquireTarget(HDC hdc, DrawTarget& t) {
  if (!hdc) return false;
  if (hdc->isWindowDc) {
    t.lock = std::unique_lock<FrameMutex>(DisplayFrameMutex());
    PixelBuffer* frame = DisplayFrameUnlocked();
    if (!frame) return false;
    t.px = *frame;
    t.windowDc = true;
    t.dc = hdc;
    t.offset = hdc->origin;
    const RECT bounds{0, 0, frame->width, frame->height};
    for (const RECT& c : hdc->clip) {
      // Cutting each piece to the frame here lets the pixel writers go without bounds checks: on a
      // frame 800 wide, a piece from 780 to 820 becomes 780 to 800. If no piece is left the target
      // is still valid, and drawing does nothing.
      RECT r;
      if (IntersectRect(&r, &c, &bounds)) t.clip.push_back(r);
    }
    return true;
  }
  BitmapObject* b = hdc->Bitmap();
  if (!b || !b->pixels.bits) return false;
  t.px = b->pixels;
  t.offset = POINT{0, 0};
  t.clip.push_back(RECT{0, 0, b->pixels.width, b->pixels.height});
  return true;
}

// By rows: the first row of a clipped piece is filled (a grey at once with
// memset, a colour by doubling copies of its first pixel), and every further
// row is a copy of it.
void FillSpan(DrawTarget& t, RECT r, COLORREF colour) {
  const uint8_t b = GetBValue(colour), g = GetGValue(colour), red = GetRValue(colour);
  for (const RECT& c : t.clip) {
    RECT s;
    if (!IntersectRect(&s, &r, &c)) continue;
    t.drew = true;
    const size_t bytes = size_t(s.right - s.left) * 3;
    uint8_t* first = t.px.Pixel(s.left, s.top);
    if (b == g && g == red) {
      for (int32_t y = s.top; y < s.bottom; ++y) std::memset(t.px.Pixel(s.left, y), b, bytes);
      continue;
    }
    first[0] = b;
    first[1] = g;
    first[2] = red;
    // The filled part doubles each time, and the last copy takes only what is missing: for 10
    // pixels, 30 bytes, it grows 3, 6, 12, 24, 30. A copy is never longer than the filled part, so
    // source and destination cannot overlap.
    for (size_t filled = 3; filled < bytes;) {
      const size_t n = std::min(filled, bytes - filled);
      std::memcpy(first + filled, first, n);
      filled += n;
    }
    for (int32_t y = s.top + 1; y < s.bottom; ++y) std::memcpy(t.px.Pixel(s.left, y), first, bytes);
  }
}

void PlotPixel(DrawTarget& t, int32_t x, int32_t y, COLORREF colour) {
  for (const RECT& c : t.clip) {
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
      WritePixel(t.px.Pixel(x, y), colour);
      t.drew = true;
      return;
    }
  }
}

int32_t FillRect(HDC hdc, const RECT* r, HBRUSH brush) {
  if (!r || !brush || brush->kind != OBJ_BRUSH) return 0;
  auto* b = static_cast<BrushObject*>(brush);
  // A null brush counts as success, and leaving before AcquireTarget avoids both the lock and a
  // change notice.
  if (b->null) return 1;
  DrawTarget t;
  if (!AcquireTarget(hdc, t)) return 0;
  RECT s = *r;
  OffsetRect(&s, t.offset.x, t.offset.y);
  FillSpan(t, s, b->colour);
  return 1;
}

COLORREF GetPixel(HDC hdc, int32_t x, int32_t y) {
  DrawTarget t;
  if (!AcquireTarget(hdc, t)) return CLR_INVALID;
  x += t.offset.x;
  y += t.offset.y;
  for (const RECT& c : t.clip) {
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return ReadPixel(t.px.Pixel(x, y));
  }
  return CLR_INVALID;
}

COLORREF SetPixel(HDC hdc, int32_t x, int32_t y, COLORREF colour) {
  DrawTarget t;
  if (!AcquireTarget(hdc, t)) return CLR_INVALID;
  PlotPixel(t, x + t.offset.x, y + t.offset.y, colour & 0xFFFFFF);
  // PlotPixel sets drew only for a point inside the clip, so a clipped point reports CLR_INVALID.
  return t.drew ? (colour & 0xFFFFFF) : CLR_INVALID;
}

namespace {

void PenDot(DrawTarget& t, const PenObject& pen, int32_t x, int32_t y) {
  if (pen.width <= 1) {
    PlotPixel(t, x, y, pen.colour);
    return;
  }
  // The dot is a square of pen.width pixels around the point. Width 3 covers x - 1 to x + 1; an
  // even width reaches one further left and up, so 4 covers x - 2 to x + 1.
  const int32_t half = pen.width / 2;
  FillSpan(t, RECT{x - half, y - half, x - half + pen.width, y - half + pen.width}, pen.colour);
}

// Bresenham from (x0, y0) towards (x1, y1); the end point itself is not drawn.
void DrawLine(DrawTarget& t, const PenObject& pen, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (pen.style == PS_NULL) return;
  // The difference of two 32-bit coordinates may need 33 bits, hence the 64-bit arithmetic.
  const int64_t dx = std::abs(int64_t(x1) - x0), dy = -std::abs(int64_t(y1) - y0);
  const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // With dy negative, one error term serves all directions. From (0, 0) to (3, 1), dx is 3, dy is
  // -1 and e starts at 2: the first step moves x alone, the second x and y, the third x alone,
  // which draws (0, 0), (1, 0) and (2, 1) and stops at the end point.
  int64_t e = dx + dy;
  int32_t x = x0, y = y0;
  // Bound the walk so that a huge coordinate cannot spin for long.
  for (int64_t steps = 0; !(x == x1 && y == y1) && steps < (int64_t(1) << 26); ++steps) {
    PenDot(t, pen, x, y);
    const int64_t e2 = 2 * e;
    if (e2 >= dy) {
      e += dy;
      x += sx;
    }
    if (e2 <= dx) {
      e += dx;
      y += sy;
    }
  }
}

}  // namespace

bool MoveToEx(HDC hdc, int32_t x, int32_t y, POINT* previous) {
  if (!hdc) return false;
  if (previous) *previous = hdc->position;
  hdc->position = POINT{x, y};
  return true;
}

bool LineTo(HDC hdc, int32_t x, int32_t y) {
  if (!hdc) return false;
  {
    DrawTarget t;
    if (AcquireTarget(hdc, t) && hdc->pen) {
      DrawLine(t, *hdc->Pen(), hdc->position.x + t.offset.x, hdc->position.y + t.offset.y, x + t.offset.x,
               y + t.offset.y);
    }
  }
  // The position moves even when nothing could be drawn, so a following LineTo starts from the
  // right place. It is kept without the target's offset, which is added at each draw.
  hdc->position = POINT{x, y};
  return true;
}

bool Polyline(HDC hdc, const POINT* points, int32_t count) {
  if (!hdc || !points || count < 2) return false;
  DrawTarget t;
  if (!AcquireTarget(hdc, t) || !hdc->pen) return true;
  // Each segment leaves out its end point and the next one draws it as its start, so joints are
  // drawn once and the last point of the whole line stays undrawn.
  for (int32_t i = 1; i < count; ++i) {
    DrawLine(t, *hdc->Pen(), points[i - 1].x + t.offset.x, points[i - 1].y + t.offset.y,
             points[i].x + t.offset.x, points[i].y + t.offset.y);
  }
  return true;
}

bool Rectangle(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!hdc) return false;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  DrawTarget t;
  if (!AcquireTarget(hdc, t)) return false;
  const int32_t l = left + t.offset.x, tp = top + t.offset.y, r = right + t.offset.x, b = bottom + t.offset.y;
  PenObject* pen = hdc->Pen();
  const bool outline = pen && pen->style != PS_NULL;
  BrushObject* brush = hdc->Brush();
  if (brush && !brush->null) {
    FillSpan(t, outline ? RECT{l + 1, tp + 1, r - 1, b - 1} : RECT{l, tp, r, b}, brush->colour);
  }
  // The test for an empty rectangle is needed because the left and right strips are one pixel wide
  // by construction and would show even when r equals l.
  if (outline && r > l && b > tp) {
    FillSpan(t, RECT{l, tp, r, tp + 1}, pen->colour);
    FillSpan(t, RECT{l, b - 1, r, b}, pen->colour);
    FillSpan(t, RECT{l, tp, l + 1, b}, pen->colour);
    FillSpan(t, RECT{r - 1, tp, r, b}, pen->colour);
  }
  return true;
}

namespace {

// Copies src[sx.., sy..] (sw x sh, in the source buffer's coordinates)
// scaled onto the destination rectangle d (buffer coordinates), clipped.
void StretchInto(DrawTarget& t, RECT d, const PixelBuffer& src, int32_t sx, int32_t sy, int32_t sw,
                 int32_t sh) {
  const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const bool same = sw == dw && sh == dh;
  std::vector<int32_t> columns;
  for (const RECT& c : t.clip) {
    RECT s;
    if (!IntersectRect(&s, &d, &c)) continue;
    if (!same) {
      columns.resize(size_t(s.right - s.left));
      for (int32_t x = s.left; x < s.right; ++x) {
        // Nearest-pixel sampling: 2 source columns onto 4 give 0, 0, 1, 1. The distance is taken
        // from d.left, not from the clipped s.left, so each clip piece shows its part of the same
        // picture. The product is 64-bit because it can exceed 32 bits.
        columns[size_t(x - s.left)] = sx + int32_t((int64_t(x - d.left) * sw) / dw);
      }
    }
    for (int32_t y = s.top; y < s.bottom; ++y) {
      const int32_t srcY = sy + int32_t((int64_t(y - d.top) * sh) / dh);
      if (srcY < 0 || srcY >= src.height) continue;
      if (same) {
        int32_t x0 = s.left, x1 = s.right;
        // Adding shift to a destination x gives its source x. With sx 10, d.left 100 and a source
        // 50 wide, shift is -90 and x is limited to 90 to 140, where source columns 0 to 49 land.
        const int32_t shift = sx - d.left;
        x0 = std::max(x0, -shift);
        x1 = std::min(x1, src.width - shift);
        if (x1 <= x0) continue;
        std::memmove(t.px.Pixel(x0, y), src.Pixel(x0 + shift, srcY), size_t(x1 - x0) * 3);
        t.drew = true;
        continue;
      }
      const uint8_t* srow = src.Row(srcY);
      uint8_t* p = t.px.Pixel(s.left, y);
      for (int32_t x = s.left; x < s.right; ++x, p += 3) {
        const int32_t srcX = columns[size_t(x - s.left)];
        if (srcX < 0 || srcX >= src.width) continue;
        std::memcpy(p, srow + ptrdiff_t(srcX) * 3, 3);
      }
      t.drew = true;
    }
  }
}

bool Copy(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, int32_t sw,
          int32_t sh, uint32_t rop) {
  if (!dst) return false;
  DrawTarget t;
  if (!AcquireTarget(dst, t)) return false;
  RECT d{x + t.offset.x, y + t.offset.y, x + t.offset.x + w, y + t.offset.y + h};
  if (rop == BLACKNESS || rop == WHITENESS) {
    FillSpan(t, d, rop == BLACKNESS ? 0x000000 : 0xFFFFFF);
    return true;
  }
  if (rop != SRCCOPY || !src) return false;
  if (src->isWindowDc) {
    // Reading the display: take the frame under the lock the target may
    // already hold (a window-to-window copy), through a private copy so that
    // overlapping areas copy correctly.
    std::unique_lock<FrameMutex> own;
    if (!t.windowDc) own = std::unique_lock<FrameMutex>(DisplayFrameMutex());
    PixelBuffer* frame = DisplayFrameUnlocked();
    if (!frame) return false;
    const int32_t fx = sx + src->origin.x, fy = sy + src->origin.y;
    // Copy the needed source rows into a top-down scratch buffer.
    const int32_t x0 = std::max(fx, 0), x1 = std::min(fx + sw, frame->width);
    const int32_t y0 = std::max(fy, 0), y1 = std::min(fy + sh, frame->height);
    if (x1 <= x0 || y1 <= y0) return true;
    // Zero filling makes the parts of the source area that lie off the frame copy as black: with
    // fx at -5, the first 5 scratch columns stay 0. The check above also ensures that sw and sh
    // are positive here.
    std::vector<uint8_t> scratch(size_t(Stride24(sw)) * size_t(sh), 0);
    PixelBuffer copy{scratch.data(), sw, sh, Stride24(sw), false};
    for (int32_t yy = y0; yy < y1; ++yy) {
      std::memcpy(copy.Pixel(x0 - fx, yy - fy), frame->Pixel(x0, yy), size_t(x1 - x0) * 3);
    }
    StretchInto(t, d, copy, 0, 0, sw, sh);
    return true;
  }
  BitmapObject* b = src->Bitmap();
  if (!b) return false;
  // Rows are copied in ascending order, so without the scratch copy, moving an area down by one
  // row would read rows already overwritten and repeat the first one.
  if (b->pixels.bits == t.px.bits) {
    // Copy within one bitmap: go through a scratch copy of the bitmap.
    std::vector<uint8_t> scratch(b->pixels.bits,
                                 b->pixels.bits + size_t(b->pixels.stride) * b->pixels.height);
    PixelBuffer copy = b->pixels;
    copy.bits = scratch.data();
    StretchInto(t, d, copy, sx, sy, sw, sh);
    return true;
  }
  StretchInto(t, d, b->pixels, sx, sy, sw, sh);
  return true;
}

}  // namespace

bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX, int32_t srcY,
            uint32_t rop) {
  return Copy(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
}

bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX,
                int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop) {
  return Copy(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

int32_t StretchDIBits(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                      int32_t srcY, int32_t srcWidth, int32_t srcHeight, const void* bits,
                      const BITMAPINFO* info, uint32_t usage, uint32_t rop) {
  if (!dst || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount != 24 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == INT32_MIN) {
    return 0;
  }
  const int32_t rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // The const_cast is there only because PixelBuffer holds a writable pointer; StretchInto just
  // reads the source. The caller's rows must lie Stride24(biWidth) bytes apart.
  PixelBuffer src{static_cast<uint8_t*>(const_cast<void*>(bits)), h.biWidth, rows, Stride24(h.biWidth),
                  h.biHeight > 0};
  DrawTarget t;
  if (!AcquireTarget(dst, t)) return 0;
  RECT d{x + t.offset.x, y + t.offset.y, x + t.offset.x + width, y + t.offset.y + height};
  StretchInto(t, d, src, srcX, srcY, srcWidth, srcHeight);
  return srcHeight;
}

}  // namespace plat
