// CLabel painting: text with emulated vertical alignment for multi-line
// texts, image placement, and double-buffered painting.
#include "toolkit/label.h"

#include "toolkit/label_image.h"
#include "toolkit/memory_dc.h"

using namespace plat;

// Paints a panel's text, image or both, as imageMode selects. Paint passes the window's context,
// or an off-screen one when doubleBuffered is set, to DrawContent, which calls DrawImage and
// DrawText. The setters store state and ask for a redraw, most of the image setters only if an
// image would show. Stretched, at-position and fitted placement exclude one another, and without
// them the text alignment flags place the image.
CLabel::CLabel(int32_t nx, int32_t ny, int32_t w, int32_t h, bool border)
    : CPanel(u"", nx, ny, w, h, border) {}

CLabel::CLabel(const WString& t, int32_t nx, int32_t ny, int32_t w, int32_t h, bool border)
    : CPanel(t, nx, ny, w, h, border) {}

CLabel::~CLabel() {
  if (ownsImage && image) label_image::Destroy(image);
  image = nullptr;
}

void CLabel::OnFontChanged(HFONT) {
  Redraw();
}

void CLabel::EraseBackground(HDC hdc) {
  // A double-buffered label fills its background off-screen in Paint.
  if (!doubleBuffered) CPanel::EraseBackground(hdc);
}

void CLabel::Paint(const RECT& clientRect, PAINTSTRUCT& paintInfo) {
  if (!doubleBuffered) {
    DrawContent(clientRect, paintInfo);
    return;
  }
  CMemoryDC mem(hwnd, paintInfo.hdc, &clientRect);
  // The call names CPanel because the label's own EraseBackground does nothing while
  // doubleBuffered is set.
  CPanel::EraseBackground(mem.GetDC());
  HDC screen = paintInfo.hdc;
  // DrawContent and its overrides draw to paintInfo.hdc, so swapping it sends them off-screen. It
  // must be restored before returning, because CPanel::WindowProc hands the same record to
  // EndPaint.
  paintInfo.hdc = mem.GetDC();
  DrawContent(clientRect, paintInfo);
  paintInfo.hdc = screen;
  mem.Finish();
}

void CLabel::DrawContent(const RECT& rect, PAINTSTRUCT& paintInfo) {
  switch (imageMode) {
    case 0:
      DrawText(rect, paintInfo, true);
      break;
    case 1:
      if (image) DrawImage(rect, paintInfo.hdc);
      break;
    case 2:
      // The image goes first so that the text, drawn with a transparent background, stays on top.
      if (image) DrawImage(rect, paintInfo.hdc);
      DrawText(rect, paintInfo, false);
      break;
    default:
      break;
  }
}

void CLabel::DrawText(const RECT& rect, PAINTSTRUCT& paintInfo, bool withMargins) {
  HDC hdc = paintInfo.hdc;
  RECT r = rect;
  HGDIOBJ oldFont = font ? SelectObject(hdc, font) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, textColour);
  if (withMargins) {
    r.left += marginLeft;
    r.top += marginTop;
    r.right -= marginRight;
    r.bottom -= marginBottom;
  }
  uint32_t format = textFormat;
  // The platform aligns vertically only single lines; for several lines
  // measure first and move the top edge.
  if ((textFormat & DT_VCENTER) && !(textFormat & DT_SINGLELINE)) {
    RECT measured = rect;
    // DT_CALCRECT only measures: it sets measured.bottom to the end of the laid-out lines and
    // draws nothing.
    plat::DrawText(hdc, text.c_str(), -1, &measured, (textFormat | DT_CALCRECT) & ~uint32_t(DT_VCENTER));
    // Without margins, a 100-pixel area and 40 pixels of text give 50 - 20 = 30 as the top edge.
    r.top = (r.bottom - r.top) / 2 - measured.bottom / 2;
    // Text taller than the area starts at the top, so its first lines stay visible.
    if (r.top < 0) r.top = 0;
    format = textFormat & ~uint32_t(DT_VCENTER);
  } else if ((textFormat & DT_BOTTOM) && !(textFormat & DT_SINGLELINE)) {
    RECT measured = rect;
    plat::DrawText(hdc, text.c_str(), -1, &measured, (textFormat | DT_CALCRECT) & ~uint32_t(DT_BOTTOM));
    r.top = r.bottom - measured.bottom;
    if (r.top < 0) r.top = 0;
    format = textFormat & ~uint32_t(DT_BOTTOM);
  }
  // Margins wider than the label would turn the rectangle inside out; this leaves it with zero
  // width instead.
  if (r.left > r.right) r.left = r.right;
  plat::DrawText(hdc, text.c_str(), -1, &r, format);
  if (oldFont) SelectObject(hdc, oldFont);
}

void CLabel::DrawImage(const RECT& rect, HDC hdc) {
  int32_t w = label_image::Width(image), h = label_image::Height(image);
  if (imageStretched) {
    label_image::DrawStretched(image, hdc, 0, 0, width, height);
    return;
  }
  if (imageAtPosition) {
    label_image::DrawAt(image, hdc, imageX, imageY);
    return;
  }
  const int32_t rw = rect.right - rect.left, rh = rect.bottom - rect.top;
  if (imageFitted) {
    // A zero size would divide by zero in the scale factors below.
    if (w == 0 || h == 0) return;
    const float sx = float(width) / float(w), sy = float(height) / float(h);
    // The smaller factor keeps the proportions and fits both sides: a 200 x 100 image in a 100 x
    // 100 label gets 0.5 and becomes 100 x 50, placed at y 25.
    const float s = sx < sy ? sx : sy;
    if (s < 1.0f) {  // never enlarged
      w = int32_t(float(w) * s);
      h = int32_t(float(h) * s);
    }
    int32_t px = rw / 2 - w / 2, py = rh / 2 - h / 2;
    if (px < 0) px = 0;
    if (py < 0) py = 0;
    label_image::DrawStretched(image, hdc, px, py, w, h);
    return;
  }
  int32_t px = 0, py = 0;
  if (textFormat & DT_CENTER) {
    px = rw / 2 - w / 2;
  } else if (textFormat & DT_RIGHT) {
    px = rect.right - w;
  }
  if (textFormat & DT_VCENTER) {
    py = rh / 2 - h / 2;
  } else if (textFormat & DT_BOTTOM) {
    py = rect.bottom - h;
  }
  // An image larger than the label is pinned to the top left corner, so the overflow is cut at the
  // right and bottom.
  if (px < 0) px = 0;
  if (py < 0) py = 0;
  label_image::DrawAt(image, hdc, px, py);
}

bool CLabel::HasImage() {
  return image && (imageMode == 1 || imageMode == 2);
}

void CLabel::SetText(const WString& newText) {
  if (newText == text) return;
  text = newText;
  Redraw();
}

void CLabel::SetText(const WChar* newText) {
  SetText(WString(newText ? newText : u""));
}

void CLabel::SetImage(CImage* newImage, bool owns) {
  // Passing the current image again must not destroy it; such a call only changes the ownership
  // flag.
  if (ownsImage && image && image != newImage) label_image::Destroy(image);
  image = newImage;
  ownsImage = owns;
  if (HasImage()) Redraw();
}

void CLabel::SetImageMode(int32_t mode) {
  if (mode == imageMode) return;
  imageMode = mode;
  Redraw();
}

void CLabel::SetImageStretched(bool on) {
  imageStretched = on;
  // Switching one placement on clears the other two, while switching it off leaves them alone.
  if (on) imageAtPosition = imageFitted = false;
  if (HasImage()) Redraw();
}

void CLabel::SetImageAtPosition(bool on) {
  imageAtPosition = on;
  if (on) imageStretched = imageFitted = false;
  if (HasImage()) Redraw();
}

void CLabel::SetImagePosition(int32_t nx, int32_t ny) {
  imageX = nx;
  imageY = ny;
  if (imageAtPosition && HasImage()) Redraw();
}

void CLabel::SetImageFitted(bool on) {
  imageFitted = on;
  if (on) imageStretched = imageAtPosition = false;
  if (HasImage()) Redraw();
}

void CLabel::SetTextFormat(uint32_t flags) {
  textFormat = flags | DT_NOPREFIX;
  Redraw();
}
