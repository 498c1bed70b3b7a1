// Text drawing and measuring (DrawText, extents, metrics) with the selected
// font, blending the cached glyph coverage into the target.
#include <algorithm>
#include <vector>

#include "platform/gui/font_cache.h"
#include "platform/gui/gdi_internal.h"

namespace plat {
namespace {

// Measures text and paints it with the font selected in a device context. DrawText has Layout
// split the text into lines with their widths, then either stores the size in the rectangle or
// walks the lines, filling the background, blending each glyph and drawing the underline. The
// extent and metric calls ask the font directly and skip Layout, so prefixes and line breaks mean
// nothing to them.
struct Line {
  WString text;
  int32_t underline = -1;  // index of the character a '&' prefix marks
  int32_t width = 0;
};

SizedFont* FontOf(HDC hdc) {
  FontObject* f = hdc ? hdc->Font() : nullptr;
  return f && f->sized ? f->sized.get() : nullptr;
}

int32_t Width(SizedFont& font, WStringView s) {
  int32_t w = 0;
  for (char16_t c : s) w += font.Advance(c);
  return w;
}

// Splits into lines (at "\n", a "\r" before it dropped) unless single line,
// and resolves '&' prefixes unless DT_NOPREFIX.
std::vector<Line> Layout(SizedFont& font, WStringView text, uint32_t format) {
  std::vector<Line> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (!(format & DT_SINGLELINE)) {
      // Only a "\r" directly before "\n" is dropped; a lone one stays in the text as a character.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
      if (c == u'\n') {
        lines.emplace_back();
        continue;
      }
    }
    if (!(format & DT_NOPREFIX) && c == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        ++i;  // "&&" shows one '&'
      } else {
        // The index counts characters kept, not characters read: "a&&b&c" becomes "a&bc" with
        // underline 3. A later prefix on the same line replaces an earlier one, and a trailing '&'
        // marks an index no character has.
        lines.back().underline = int32_t(lines.back().text.size());
        continue;
      }
    }
    lines.back().text.push_back(c);
  }
  for (Line& l : lines) l.width = Width(font, l.text);
  return lines;
}

void BlendGlyph(DrawTarget& t, const RECT& clip, const Glyph& g, int32_t penX, int32_t baseline,
                COLORREF colour) {
  if (g.width == 0 || g.height == 0) return;
  const int32_t gx = penX + g.left, gy = baseline - g.top;
  RECT box{gx, gy, gx + g.width, gy + g.height};
  RECT limited;
  if (!IntersectRect(&limited, &box, &clip)) return;
  const int32_t cr = GetRValue(colour), cg = GetGValue(colour), cb = GetBValue(colour);
  for (const RECT& c : t.clip) {
    RECT s;
    if (!IntersectRect(&s, &limited, &c)) continue;
    t.drew = true;
    for (int32_t y = s.top; y < s.bottom; ++y) {
      // Skips the coverage that clipping cut away: with 3 rows and 2 columns lost at the top left,
      // reading starts at 3 * width + 2.
      const uint8_t* cov = g.coverage.data() + ptrdiff_t(y - gy) * g.width + (s.left - gx);
      uint8_t* p = t.px.Pixel(s.left, y);
      for (int32_t x = s.left; x < s.right; ++x, ++cov, p += 3) {
        const int32_t a = *cov;
        if (a == 0) continue;
        if (a == 255) {
          p[0] = uint8_t(cb);
          p[1] = uint8_t(cg);
          p[2] = uint8_t(cr);
          continue;
        }
        // Adding 127 rounds to nearest: coverage 128 of white over black gives (32640 + 127) / 255
        // = 128.
        p[0] = uint8_t((cb * a + p[0] * (255 - a) + 127) / 255);
        p[1] = uint8_t((cg * a + p[1] * (255 - a) + 127) / 255);
        p[2] = uint8_t((cr * a + p[2] * (255 - a) + 127) / 255);
      }
    }
  }
}

}  // namespace

int32_t DrawText(HDC hdc, const WChar* text, int32_t count, RECT* rect, uint32_t format) {
  if (!hdc || !text || !rect) return 0;
  SizedFont* font = FontOf(hdc);
  if (!font) return 0;
  const size_t n = count < 0 ? WStrLen(text) : size_t(count);
  const WStringView s(text, n);
  std::vector<Line> lines = Layout(*font, s, format);
  // Layout returns one line even for empty text; clearing it makes the height 0.
  if (n == 0) lines.clear();
  const int32_t lineH = font->Height();
  const int32_t totalH = lineH * int32_t(lines.size());
  // Measuring returns before a target is acquired, so nothing is painted; left and top stay as
  // given.
  if (format & DT_CALCRECT) {
    int32_t widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    rect->right = rect->left + widest;
    rect->bottom = rect->top + totalH;
    return totalH;
  }
  int32_t y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) {
      // A 16 pixel line in a 40 pixel rectangle starts 12 down; the value returned after painting
      // is then 28, as it counts from the rectangle's top.
      y = rect->top + (rect->bottom - rect->top - lineH) / 2;
    } else if (format & DT_BOTTOM) {
      y = rect->bottom - lineH;
    }
  }
  DrawTarget t;
  if (!AcquireTarget(hdc, t)) return totalH;
  RECT clip = *rect;
  // Half the integer range leaves room to add the target offset below without overflow.
  if (format & DT_NOCLIP) clip = RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  OffsetRect(&clip, t.offset.x, t.offset.y);
  for (const Line& l : lines) {
    int32_t x = rect->left;
    if (format & DT_CENTER) {
      x = rect->left + (rect->right - rect->left - l.width) / 2;
    } else if (format & DT_RIGHT) {
      x = rect->right - l.width;
    }
    const int32_t bx = x + t.offset.x, by = y + t.offset.y;
    if (hdc->bkMode == OPAQUE) {
      // The background spans the line's measured width, not the whole rectangle.
      RECT bg{bx, by, bx + l.width, by + lineH}, cut;
      if (IntersectRect(&cut, &bg, &clip)) FillSpan(t, cut, hdc->bkColour);
    }
    int32_t pen = bx;
    for (size_t i = 0; i < l.text.size(); ++i) {
      const Glyph& g = font->GlyphOf(l.text[i]);
      BlendGlyph(t, clip, g, pen, by + font->Ascent(), hdc->textColour);
      if (int32_t(i) == l.underline) {
        RECT u{pen, by + font->Ascent() + 1, pen + g.advance, by + font->Ascent() + 2}, cut;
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
  out->cx = Width(*font, WStringView(text, size_t(count)));
  out->cy = font->Height();
  return true;
}

bool GetTextMetrics(HDC hdc, TEXTMETRIC* out) {
  SizedFont* font = FontOf(hdc);
  if (!font || !out) return false;
  out->tmHeight = font->Height();
  out->tmAscent = font->Ascent();
  out->tmDescent = font->Descent();
  // The advances of 'x' and 'W' serve as average and maximum; no other glyphs are measured.
  out->tmAveCharWidth = font->Advance(u'x');
  out->tmMaxCharWidth = font->Advance(u'W');
  out->tmWeight = font->Bold() ? FW_BOLD : FW_NORMAL;
  return true;
}

}  // namespace plat
