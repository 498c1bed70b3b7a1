// Drawing objects (pens, brushes, fonts, bitmaps), stock objects, memory and
// window device contexts, selection and the DC's colour state.
#include <cstring>
#include <new>

#include "platform/gui/drawing/font_cache.h"
#include "platform/gui/drawing/frame.h"
#include "platform/gui/drawing/gdi_internal.h"
#include "platform/kernel/error.h"

namespace plat {
namespace {

// Creates pens, brushes, fonts and bitmaps, hands out shared stock ones, and binds them to device
// contexts. Select is the one place here that changes a DC's slot, and it keeps each object's
// selections count in step. DeleteObject reads that count to refuse an object still in use, and
// DeleteDC empties the slots to give the counts back. So an object can be freed only once it is
// deselected or its DC is deleted. Stock objects are never freed and may sit in several DCs at
// once.
template <class T>
T* As(HGDIOBJ o, int32_t kind) {
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}

struct StockObjects {
  BrushObject brushes[6];
  PenObject pens[3];
  FontObject systemFont;
  BitmapObject oneByOne;  // what a fresh memory DC has selected
  uint8_t oneByOneBits[4] = {};

  StockObjects() {
    // GetStockObject uses the brush id itself as the index, so this order has to follow the stock
    // ids.
    const COLORREF brushColours[6] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0};
    for (int i = 0; i < 6; ++i) {
      brushes[i].stock = true;
      brushes[i].colour = brushColours[i];
    }
    brushes[NULL_BRUSH].null = true;
    const COLORREF penColours[3] = {0xFFFFFF, 0x000000, 0};
    for (int i = 0; i < 3; ++i) {
      pens[i].stock = true;
      pens[i].colour = penColours[i];
    }
    pens[2].style = PS_NULL;
    systemFont.stock = true;
    systemFont.description.lfHeight = -16;
    systemFont.description.lfWeight = FW_NORMAL;
    systemFont.description.lfCharSet = DEFAULT_CHARSET;
    systemFont.sized = FontCache::Get(16, false);
    oneByOne.stock = true;
    // One pixel takes 3 bytes, and the stride of 4 pads it to the size of oneByOneBits. The buffer
    // points into this same struct, which therefore must stay where it was built.
    oneByOne.pixels = PixelBuffer{oneByOneBits, 1, 1, 4, false};
  }
};

StockObjects& Stock() {
  static StockObjects s;
  return s;
}

// Returns a zero-filled bitmap, or null both for a side outside 1 to 16384 and for lack of memory.
// The limit bounds the allocation: 16384 pixels of 3 bytes are 49152 bytes a row, and 16384 such
// rows 805306368 bytes.
BitmapObject* NewBitmap(int32_t width, int32_t height, bool bottomUp) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto* b = new (std::nothrow) BitmapObject();
  if (!b) return nullptr;
  const size_t bytes = size_t(Stride24(width)) * size_t(height);
  b->storage.reset(new (std::nothrow) uint8_t[bytes]);
  if (!b->storage) {
    delete b;
    return nullptr;
  }
  std::memset(b->storage.get(), 0, bytes);
  b->pixels = PixelBuffer{b->storage.get(), width, height, Stride24(width), bottomUp};
  return b;
}

// The old object is released before the new one is counted, so selecting the same object again
// takes its count from 1 to 0 and back to 1. A null o just empties the slot.
void Select(GdiObject*& slot, GdiObject* o) {
  if (slot) --slot->selections;
  slot = o;
  if (slot) ++slot->selections;
}

}  // namespace

HGDIOBJ GetStockObject(int32_t which) {
  StockObjects& s = Stock();
  if (which >= WHITE_BRUSH && which <= NULL_BRUSH) return &s.brushes[which];
  if (which >= WHITE_PEN && which <= NULL_PEN) return &s.pens[which - WHITE_PEN];
  if (which == SYSTEM_FONT) return &s.systemFont;
  return nullptr;
}

HPEN CreatePen(int32_t style, int32_t width, COLORREF colour) {
  auto* p = new (std::nothrow) PenObject();
  if (!p) return nullptr;
  p->style = style == PS_NULL ? PS_NULL : PS_SOLID;
  p->width = width < 1 ? 1 : width;
  p->colour = colour & 0xFFFFFF;
  return p;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto* b = new (std::nothrow) BrushObject();
  if (!b) return nullptr;
  b->colour = colour & 0xFFFFFF;
  return b;
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) {
    SetLastError(err::kInvalidParameter);
    return nullptr;
  }
  auto* f = new (std::nothrow) FontObject();
  if (!f) return nullptr;
  f->description = *lf;
  f->description.lfFaceName[LF_FACESIZE - 1] = 0;
  f->sized = FontCache::ForDescription(*lf);
  return f;
}

bool GetFontDescription(HFONT font, LOGFONT* out) {
  auto* f = As<FontObject>(font, OBJ_FONT);
  if (!f || !out) return false;
  *out = f->description;
  return true;
}

HBITMAP CreateCompatibleBitmap(HDC, int32_t width, int32_t height) {
  return NewBitmap(width, height, false);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, uint32_t usage, void** bits, void* section,
                         uint32_t offset) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section || offset || info->bmiHeader.biBitCount != 24 ||
      info->bmiHeader.biCompression != BI_RGB || info->bmiHeader.biHeight == 0 ||
      info->bmiHeader.biHeight == INT32_MIN) {
    SetLastError(err::kInvalidParameter);
    return nullptr;
  }
  const int32_t h = info->bmiHeader.biHeight;
  // The sign of biHeight gives the row order: 480 makes 480 rows stored bottom-up, -480 as many
  // stored top-down. INT32_MIN was refused above because it has no positive counterpart.
  BitmapObject* b = NewBitmap(info->bmiHeader.biWidth, h < 0 ? -h : h, h > 0);
  if (!b) {
    SetLastError(err::kNotEnoughMemory);
    return nullptr;
  }
  // This points into the bitmap's own storage, so it must not be used once the bitmap is deleted.
  if (bits) *bits = b->pixels.bits;
  return b;
}

bool GetBitmapPixels(HBITMAP bitmap, PixelBuffer* out) {
  auto* b = As<BitmapObject>(bitmap, OBJ_BITMAP);
  if (!b || !out) return false;
  *out = b->pixels;
  return true;
}

bool GetBitmapInfo(HBITMAP bitmap, BITMAP* out) {
  auto* b = As<BitmapObject>(bitmap, OBJ_BITMAP);
  if (!b || !out) return false;
  *out = BITMAP{b->pixels.width, b->pixels.height, b->pixels.stride, 1, 24, b->pixels.bits};
  return true;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  if (!hdc || !object) return nullptr;
  GdiObject* previous = nullptr;
  switch (object->kind) {
    case OBJ_PEN:
      previous = hdc->pen;
      Select(hdc->pen, object);
      return previous;
    case OBJ_BRUSH:
      previous = hdc->brush;
      Select(hdc->brush, object);
      return previous;
    case OBJ_FONT:
      previous = hdc->font;
      Select(hdc->font, object);
      return previous;
    case OBJ_BITMAP:
      // A bitmap lives in one memory DC at a time; window DCs draw to the display.
      if (hdc->isWindowDc || (object->selections > 0 && object != hdc->bitmap && !object->stock)) {
        // The stock bitmap is exempt because every fresh memory DC selects it, and a DC may
        // reselect the bitmap it already holds.
        return nullptr;
      }
      previous = hdc->bitmap;
      Select(hdc->bitmap, object);
      return previous;
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, int32_t kind) {
  if (!hdc) return nullptr;
  switch (kind) {
    case OBJ_PEN:
      return hdc->pen;
    case OBJ_BRUSH:
      return hdc->brush;
    case OBJ_FONT:
      return hdc->font;
    case OBJ_BITMAP:
      return hdc->bitmap;
    default:
      return nullptr;
  }
}

bool DeleteObject(HGDIOBJ object) {
  if (!object) return false;
  // Reports success without freeing, so a caller need not know whether its object is a stock one.
  if (object->stock) return true;
  if (object->selections > 0) return false;
  delete object;
  return true;
}

namespace {
// Gives a DC its starting pen, brush and font but no bitmap: CreateCompatibleDC adds the 1x1 stock
// bitmap, while a window DC has none because it draws to the display.
DeviceContext* NewDc() {
  auto* dc = new (std::nothrow) DeviceContext();
  if (!dc) return nullptr;
  StockObjects& s = Stock();
  Select(dc->pen, &s.pens[BLACK_PEN - WHITE_PEN]);
  Select(dc->brush, &s.brushes[WHITE_BRUSH]);
  Select(dc->font, &s.systemFont);
  return dc;
}
}  // namespace

HDC CreateCompatibleDC(HDC) {
  DeviceContext* dc = NewDc();
  if (dc) Select(dc->bitmap, &Stock().oneByOne);
  return dc;
}

HDC CreateWindowDc(HWND hwnd, POINT origin, std::vector<RECT> clip) {
  DeviceContext* dc = NewDc();
  if (!dc) return nullptr;
  dc->isWindowDc = true;
  dc->hwnd = hwnd;
  dc->origin = origin;
  dc->clip = std::move(clip);
  return dc;
}

bool DeleteDC(HDC hdc) {
  if (!hdc) return false;
  if (hdc->isWindowDc && hdc->drewOnDisplay) PublishFrameChanges();
  GdiObject* none = nullptr;
  // Deselecting lowers the counts; without it DeleteObject would go on refusing these objects
  // after the DC is gone.
  for (GdiObject** slot : {&hdc->pen, &hdc->brush, &hdc->font, &hdc->bitmap}) {
    Select(*slot, none);
  }
  delete hdc;
  return true;
}

bool GetDcPixels(HDC hdc, PixelBuffer* out, POINT* origin) {
  if (!hdc || !out) return false;
  if (hdc->isWindowDc) {
    // The caller gets the whole frame and the window's origin but not the clip, so it has to add
    // the origin and keep inside the window itself.
    PixelBuffer* frame = DisplayFrameUnlocked();
    if (!frame) return false;
    *out = *frame;
    if (origin) *origin = hdc->origin;
    return true;
  }
  if (!hdc->bitmap) return false;
  *out = hdc->Bitmap()->pixels;
  if (origin) *origin = POINT{0, 0};
  return true;
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
  if (!hdc) return CLR_INVALID;
  COLORREF old = hdc->textColour;
  hdc->textColour = colour & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC hdc) {
  return hdc ? hdc->textColour : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF colour) {
  if (!hdc) return CLR_INVALID;
  COLORREF old = hdc->bkColour;
  hdc->bkColour = colour & 0xFFFFFF;
  return old;
}
int32_t SetBkMode(HDC hdc, int32_t mode) {
  if (!hdc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int32_t old = hdc->bkMode;
  hdc->bkMode = mode;
  return old;
}
int32_t GetBkMode(HDC hdc) {
  return hdc ? hdc->bkMode : 0;
}

}  // namespace plat
