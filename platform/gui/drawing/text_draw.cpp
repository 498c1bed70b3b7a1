// Text drawing and measuring (DrawText, extents, metrics) with the selected
// font, blending the cached glyph coverage into the target.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gui/drawing/font_cache.h"
#include "platform/gui/drawing/gdi_internal.h"

namespace plat {
namespace {

// A laid-out string: the glyphs of every line one after the other, looked
// up under one lock for the whole string. Kept per thread and reused, so
// that drawing a label allocates nothing once its thread has drawn a longer
// one.
struct Line {
  size_t begin = 0, end = 0;  // into Layout::glyphs
  int32_t underline = -1;     // index in the line of the character a '&' prefix marks
  int32_t width = 0;
};

struct Layout {
  std::vector<char16_t> chars;
  std::vector<const Glyph*> glyphs;
  std::vector<Line> lines;
};

SizedFont* FontOf(HDC hdc) {
  FontObject* f = hdc ? hdc->Font() : nullptr;
  return f && f->sized ? f->sized.get() : nullptr;
}

// Splits into lines (at "\n", a "\r" before it dropped) unless single line,
// and resolves '&' prefixes unless DT_NOPREFIX.
Layout& LayOut(SizedFont& font, WStringView text, uint32_t format) {
  thread_local Layout out;
  out.chars.clear();
  out.lines.assign(1, Line{});
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (!(format & DT_SINGLELINE)) {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
      if (c == u'\n') {
        out.lines.back().end = out.chars.size();
        out.lines.push_back(Line{out.chars.size(), out.chars.size(), -1, 0});
        continue;
      }
    }
    if (!(format & DT_NOPREFIX) && c == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        ++i;  // "&&" shows one '&'
      } else {
        out.lines.back().underline = int32_t(out.chars.size() - out.lines.back().begin);
        continue;
      }
    }
    out.chars.push_back(c);
  }
  out.lines.back().end = out.chars.size();
  out.glyphs.resize(out.chars.size());
  font.GlyphsOf(out.chars.data(), out.chars.size(), out.glyphs.data());
  for (Line& l : out.lines) {
    for (size_t i = l.begin; i < l.end; ++i) l.width += out.glyphs[i]->advance;
  }
  return out;
}

// Blending a glyph row into 24-bit pixels: each channel becomes
// (fg * a + bg * (255 - a) + 127) / 255 for the coverage a of its pixel
// (0 leaves the pixel as it is, 255 gives the text colour), one formula for
// every byte and no branch. The intermediate, at most 255 * 255 + 127, fits
// 16 bits, so 16 bytes go at once in vector code.
using U8x16 = uint8_t __attribute__((vector_size(16)));
using U16x16 = uint16_t __attribute__((vector_size(32)));
using U8x8 = uint8_t __attribute__((vector_size(8)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U8x4 = uint8_t __attribute__((vector_size(4)));
using U16x4 = uint16_t __attribute__((vector_size(8)));

template <typename Bytes, typename Wide>
inline Bytes BlendChunk(const uint8_t* cov3, const uint8_t* fg3, const uint8_t* p) {
  Bytes c, f, b;
  std::memcpy(&c, cov3, sizeof c);
  std::memcpy(&f, fg3, sizeof f);
  std::memcpy(&b, p, sizeof b);
  const Wide a = __builtin_convertvector(c, Wide);
  const Wide v = __builtin_convertvector(f, Wide) * a + __builtin_convertvector(b, Wide) * (255 - a) + 127;
  // v / 255 without a division, exact for every v up to 255 * 255 + 127.
  return __builtin_convertvector((v + 1 + (v >> 8)) >> 8, Bytes);
}

// Rows of glyphs are short (a few pixels), so the piece that does not fill
// a whole chunk is not left to a byte loop: the last chunk is aligned to the
// row's end, overlapping the one before it. It is worked out from the
// pixels as they were and stored last, so no byte is blended twice.
template <typename Bytes, typename Wide>
void BlendChunks(const uint8_t* cov3, const uint8_t* fg3, uint8_t* p, size_t n) {
  constexpr size_t k = sizeof(Bytes);
  const Bytes last = BlendChunk<Bytes, Wide>(cov3 + n - k, fg3 + n - k, p + n - k);
  for (size_t j = 0; j + k < n; j += k) {
    const Bytes v = BlendChunk<Bytes, Wide>(cov3 + j, fg3 + j, p + j);
    std::memcpy(p + j, &v, k);
  }
  std::memcpy(p + n - k, &last, k);
}

// n bytes of coverage (three per pixel) onto n bytes of pixels; fg3 holds
// the text colour pixel after pixel, at least n bytes.
void BlendBytes(const uint8_t* cov3, const uint8_t* fg3, uint8_t* p, size_t n) {
  if (n >= 16) return BlendChunks<U8x16, U16x16>(cov3, fg3, p, n);
  if (n >= 8) return BlendChunks<U8x8, U16x8>(cov3, fg3, p, n);
  if (n >= 4) return BlendChunks<U8x4, U16x4>(cov3, fg3, p, n);
  for (size_t j = 0; j < n; ++j) {
    const uint32_t a = cov3[j];
    p[j] = uint8_t((fg3[j] * a + p[j] * (255 - a) + 127) / 255);
  }
}

// Draws the glyphs of one string in one colour. The clip is resolved once
// per string: the target's clip rectangles cut by the text's own clip
// rectangle.
class GlyphPainter {
 public:
  GlyphPainter(DrawTarget& t, const RECT& clip, COLORREF colour) : t_(t) {
    for (const RECT& c : t.clip) {
      RECT s;
      if (IntersectRect(&s, &clip, &c)) clips_.push_back(s);
    }
    for (size_t i = 0; i < sizeof fg3_; i += 3) {
      fg3_[i] = GetBValue(colour);
      fg3_[i + 1] = GetGValue(colour);
      fg3_[i + 2] = GetRValue(colour);
    }
  }
  bool Visible() const { return !clips_.empty(); }

  void Draw(const Glyph& g, int32_t penX, int32_t baseline) {
    if (g.width == 0 || g.height == 0) return;
    const int32_t gx = penX + g.left, gy = baseline - g.top;
    const RECT box{gx, gy, gx + g.width, gy + g.height};
    for (const RECT& c : clips_) {
      RECT s;
      if (!IntersectRect(&s, &box, &c)) continue;
      for (int32_t y = s.top; y < s.bottom; ++y) {
        const size_t row = size_t(y - gy);
        const int32_t x0 = std::max(s.left, gx + int32_t(g.inkBegin[row]));
        const int32_t x1 = std::min(s.right, gx + int32_t(g.inkEnd[row]));
        if (x0 >= x1) continue;
        t_.drew = true;
        const uint8_t* cov3 = g.coverage3.data() + row * size_t(g.stride3) + size_t(x0 - gx) * 3;
        uint8_t* p = t_.px.Pixel(x0, y);
        // Most rows of a glyph are a few pixels: when the row's ink ends
        // inside the clip and a whole chunk fits the buffer's row, one chunk
        // does it. The bytes after the ink have zero coverage (the glyph's
        // padding), so the pixels under them are written back unchanged.
        if (x1 - x0 <= 5 && x1 == gx + int32_t(g.inkEnd[row]) &&
            p + sizeof(U8x16) <= t_.px.Row(y) + t_.px.stride) {
          const U8x16 v = BlendChunk<U8x16, U16x16>(cov3, fg3_, p);
          std::memcpy(p, &v, sizeof v);
          continue;
        }
        // In pieces no longer than the text colour's pattern.
        for (size_t left = size_t(x1 - x0) * 3; left > 0;) {
          const size_t n = std::min(left, sizeof fg3_);
          BlendBytes(cov3, fg3_, p, n);
          cov3 += n;
          p += n;
          left -= n;
        }
      }
    }
  }

 private:
  DrawTarget& t_;
  std::vector<RECT> clips_;
  uint8_t fg3_[3 * 64];  // the text colour, pixel after pixel
};

}  // namespace

int32_t DrawText(HDC hdc, const WChar* text, int32_t count, RECT* rect, uint32_t format) {
  if (!hdc || !text || !rect) return 0;
  SizedFont* font = FontOf(hdc);
  if (!font) return 0;
  const size_t n = count < 0 ? WStrLen(text) : size_t(count);
  const WStringView s(text, n);
  Layout& layout = LayOut(*font, s, format);
  if (n == 0) layout.lines.clear();
  const int32_t lineH = font->Height();
  const int32_t totalH = lineH * int32_t(layout.lines.size());
  if (format & DT_CALCRECT) {
    int32_t widest = 0;
    for (const Line& l : layout.lines) widest = std::max(widest, l.width);
    rect->right = rect->left + widest;
    rect->bottom = rect->top + totalH;
    return totalH;
  }
  int32_t y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) {
      y = rect->top + (rect->bottom - rect->top - lineH) / 2;
    } else if (format & DT_BOTTOM) {
      y = rect->bottom - lineH;
    }
  }
  DrawTarget t;
  if (!AcquireTarget(hdc, t)) return totalH;
  RECT clip = *rect;
  if (format & DT_NOCLIP) clip = RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  OffsetRect(&clip, t.offset.x, t.offset.y);
  GlyphPainter painter(t, clip, hdc->textColour);
  if (!painter.Visible()) return y - rect->top + totalH;
  for (const Line& l : layout.lines) {
    int32_t x = rect->left;
    if (format & DT_CENTER) {
      x = rect->left + (rect->right - rect->left - l.width) / 2;
    } else if (format & DT_RIGHT) {
      x = rect->right - l.width;
    }
    const int32_t bx = x + t.offset.x, by = y + t.offset.y;
    if (hdc->bkMode == OPAQUE) {
      RECT bg{bx, by, bx + l.width, by + lineH}, cut;
      if (IntersectRect(&cut, &bg, &clip)) FillSpan(t, cut, hdc->bkColour);
    }
    const int32_t baseline = by + font->Ascent();
    int32_t pen = bx;
    for (size_t i = l.begin; i < l.end; ++i) {
      const Glyph& g = *layout.glyphs[i];
      painter.Draw(g, pen, baseline);
      if (int32_t(i - l.begin) == l.underline) {
        RECT u{pen, baseline + 1, pen + g.advance, baseline + 2}, cut;
        if (IntersectRect(&cut, &u, &clip)) FillSpan(t, cut, hdc->textColour);
      }
      pen += g.advance;
    }
    y += lineH;
  }
  return y - rect->top;
}

bool GetTextExtentPoint32(HDC hdc, const WChar* text, int32_t count, SIZE* out) {
  SizedFont* font = FontOf(hdc);
  if (!font || !text || !out || count < 0) return false;
  int32_t width = 0;
  for (int32_t i = 0; i < count; ++i) width += font->Advance(text[i]);
  out->cx = width;
  out->cy = font->Height();
  return true;
}

bool GetTextMetrics(HDC hdc, TEXTMETRIC* out) {
  SizedFont* font = FontOf(hdc);
  if (!font || !out) return false;
  out->tmHeight = font->Height();
  out->tmAscent = font->Ascent();
  out->tmDescent = font->Descent();
  out->tmAveCharWidth = font->Advance(u'x');
  out->tmMaxCharWidth = font->Advance(u'W');
  out->tmWeight = font->Bold() ? FW_BOLD : FW_NORMAL;
  return true;
}

}  // namespace plat
