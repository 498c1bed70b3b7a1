// Drawing: device contexts of windows and memory bitmaps, the selected font,
// pen, brush and bitmap, text colour and background mode, rectangle fill,
// lines, polylines, block and stretch copies, 24-bit DIB sections, and text
// drawing and measuring. Shaped like the instrument's drawing interface so
// that the toolkit reads as the instrument's own code.
//
// Colours are 0x00BBGGRR (red in the low byte).
//
// Pixel layout of every surface (the display frame, compatible bitmaps and
// DIB sections): 24 bits per pixel, bytes in the order blue, green, red;
// each row takes Stride(width) = (width * 3 + 3) & ~3 bytes (padded to a
// multiple of 4). A DIB section created with a positive biHeight is stored
// bottom-up (the first row in memory is the bottom row of the picture, as in
// a BMP file, so its bits can be written out as BMP pixel data unchanged);
// with a negative biHeight it is top-down. Compatible bitmaps and the display
// frame are top-down. PixelBuffer::Row(y) hides the difference.
//
// Threads: a device context and the objects selected into it are used by one
// thread at a time. Drawing into a window's device context writes the
// display frame under the display's lock, so a display backend may read the
// frame from its own thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text/text.h"

namespace plat {

using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) {
  return uint8_t(c);
}
constexpr uint8_t GetGValue(COLORREF c) {
  return uint8_t(c >> 8);
}
constexpr uint8_t GetBValue(COLORREF c) {
  return uint8_t(c >> 16);
}

struct RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};
struct POINT {
  int32_t x = 0, y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};
struct SIZE {
  int32_t cx = 0, cy = 0;
};

// Rectangle helpers (right and bottom are exclusive).
bool SetRect(RECT* r, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool IsRectEmpty(const RECT* r);
bool IntersectRect(RECT* out, const RECT* a, const RECT* b);  // false when empty
bool UnionRect(RECT* out, const RECT* a, const RECT* b);
bool OffsetRect(RECT* r, int32_t dx, int32_t dy);
bool PtInRect(const RECT* r, POINT p);

// ---------------------------------------------------------------- objects
// Every drawing object (bitmap, pen, brush, font) is a GdiObject; the handle
// typedefs only document which kind a parameter expects. Stock objects are
// never deleted (DeleteObject on them succeeds and does nothing).
struct GdiObject;
using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
using HPEN = GdiObject*;
using HBRUSH = GdiObject*;
using HFONT = GdiObject*;

struct DeviceContext;
using HDC = DeviceContext*;

enum : int32_t {
  OBJ_PEN = 1,
  OBJ_BRUSH = 2,
  OBJ_FONT = 6,
  OBJ_BITMAP = 7,
};

// Stock objects (GetStockObject).
enum : int32_t {
  WHITE_BRUSH = 0,
  LTGRAY_BRUSH = 1,
  GRAY_BRUSH = 2,
  DKGRAY_BRUSH = 3,
  BLACK_BRUSH = 4,
  NULL_BRUSH = 5,
  WHITE_PEN = 6,
  BLACK_PEN = 7,
  NULL_PEN = 8,
  SYSTEM_FONT = 13,
};
HGDIOBJ GetStockObject(int32_t which);

// Pens: PS_SOLID with width 1 draws one-pixel lines; wider pens draw squares
// of that size centred on each pixel of the line; PS_NULL draws nothing.
enum : int32_t { PS_SOLID = 0, PS_NULL = 5 };
HPEN CreatePen(int32_t style, int32_t width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);

// Fonts. A negative lfHeight asks for a character height (em size) of
// -lfHeight pixels; a positive one for a cell height (ascent + descent);
// 0 gives the default of 16 pixels. lfWeight >= 600 selects the bold face.
// The face "Arial" (and every other face) is drawn with Liberation Sans,
// which has Arial's metrics.
constexpr size_t LF_FACESIZE = 32;
struct LOGFONT {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  WChar lfFaceName[LF_FACESIZE] = {};
};
constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;
constexpr uint8_t DEFAULT_CHARSET = 1;
HFONT CreateFontIndirect(const LOGFONT* lf);
// The description a font was created from (false for a non-font).
bool GetFontDescription(HFONT font, LOGFONT* out);

struct TEXTMETRIC {
  int32_t tmHeight = 0;  // ascent + descent: the line height DrawText uses
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
  int32_t tmWeight = 0;
};
bool GetTextMetrics(HDC hdc, TEXTMETRIC* out);

// Bitmaps. BITMAPINFOHEADER is the 40-byte header of a BMP file, kept
// byte-exact because the imaging code writes it into BMP streams.
struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // > 0 bottom-up, < 0 top-down
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;  // BI_RGB
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == 4);
static_assert(offsetof(BITMAPINFOHEADER, biHeight) == 8);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == 20);
static_assert(offsetof(BITMAPINFOHEADER, biClrImportant) == 36);

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  uint32_t bmiColors[3] = {};  // the three masks of BI_BITFIELDS (unused at 24 bits)
};

// Bytes per row of a 24-bit surface of that width (padded to 4).
constexpr int32_t Stride24(int32_t width) {
  return (width * 3 + 3) & ~3;
}

// Direct access to a surface's pixels (see the layout at the top).
struct PixelBuffer {
  uint8_t* bits = nullptr;  // first row in memory
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // bytes per row
  bool bottomUp = false;
  // The first byte (blue) of picture row y (0 = top).
  uint8_t* Row(int32_t y) const { return bits + ptrdiff_t(bottomUp ? height - 1 - y : y) * stride; }
  uint8_t* Pixel(int32_t x, int32_t y) const { return Row(y) + ptrdiff_t(x) * 3; }
};

// A top-down 24-bit bitmap of w x h, black.
HBITMAP CreateCompatibleBitmap(HDC hdc, int32_t width, int32_t height);
// A DIB section. Only biBitCount 24 with BI_RGB is supported (others fail
// with nullptr). *bits receives the pixel memory (owned by the bitmap,
// valid until DeleteObject); section and offset must be null/0.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, uint32_t usage, void** bits, void* section,
                         uint32_t offset);
// Pixels of a bitmap (false for a non-bitmap).
bool GetBitmapPixels(HBITMAP bitmap, PixelBuffer* out);

struct BITMAP {
  int32_t bmWidth = 0;
  int32_t bmHeight = 0;
  int32_t bmWidthBytes = 0;
  uint16_t bmPlanes = 1;
  uint16_t bmBitsPixel = 24;
  void* bmBits = nullptr;
};
bool GetBitmapInfo(HBITMAP bitmap, BITMAP* out);

// Selects an object into a device context and returns the one it replaces
// (nullptr on failure). A bitmap can be selected into a memory DC only, and
// into one DC at a time.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC hdc, int32_t kind);
// Deletes a pen, brush, font or bitmap. Deleting an object that is selected
// into a DC fails (returns false), as on the instrument.
bool DeleteObject(HGDIOBJ object);

// ---------------------------------------------------------- device contexts
// A memory DC compatible with hdc (or with the display when null). It starts
// with a 1 x 1 stock bitmap selected.
HDC CreateCompatibleDC(HDC hdc);
bool DeleteDC(HDC hdc);
// The pixels of whatever the DC draws into: the selected bitmap of a memory
// DC, or the display frame for a window DC (whose coordinates are the
// window's client coordinates; origin gives the window's offset in the
// returned buffer). Window DCs: hold LockDisplayFrame (display.h) while using
// the buffer.
bool GetDcPixels(HDC hdc, PixelBuffer* out, POINT* origin);

COLORREF SetTextColor(HDC hdc, COLORREF colour);  // returns the previous one
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF colour);
enum : int32_t { TRANSPARENT = 1, OPAQUE = 2 };
int32_t SetBkMode(HDC hdc, int32_t mode);
int32_t GetBkMode(HDC hdc);

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF GetPixel(HDC hdc, int32_t x, int32_t y);  // CLR_INVALID outside
COLORREF SetPixel(HDC hdc, int32_t x, int32_t y, COLORREF colour);

// Fills [left, right) x [top, bottom) with the brush (not the selected one).
int32_t FillRect(HDC hdc, const RECT* r, HBRUSH brush);
// Outline with the selected pen, inside filled with the selected brush.
bool Rectangle(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Lines with the selected pen from the current position; the end point is
// not drawn (so a closed polyline draws each corner once).
bool MoveToEx(HDC hdc, int32_t x, int32_t y, POINT* previous);
bool LineTo(HDC hdc, int32_t x, int32_t y);
bool Polyline(HDC hdc, const POINT* points, int32_t count);

// Block copies. Raster operations: SRCCOPY copies; BLACKNESS/WHITENESS fill.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;
bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX, int32_t srcY,
            uint32_t rop);
// Nearest-neighbour scaling of the source rectangle onto the destination.
bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t srcX,
                int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop);
// Draws 24-bit pixel memory laid out as info describes (sign of biHeight as
// for DIB sections) scaled onto the destination rectangle. Returns the
// number of source rows used, 0 on failure.
int32_t StretchDIBits(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                      int32_t srcY, int32_t srcWidth, int32_t srcHeight, const void* bits,
                      const BITMAPINFO* info, uint32_t usage, uint32_t rop);

// ----------------------------------------------------------------- text
// Format flags of DrawText.
enum : uint32_t {
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,  // single line only
  DT_BOTTOM = 0x8,   // single line only
  DT_SINGLELINE = 0x20,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,  // measure only: sets rect's right and bottom, draws nothing
  DT_NOPREFIX = 0x800,  // without it, '&' underlines the next character, "&&" is '&'
};
// Draws text (count < 0: up to the terminator) into rect with the selected
// font, the text colour and, in OPAQUE mode, the background colour behind
// the glyphs. Lines break at "\n" (and "\r\n") unless DT_SINGLELINE. Each
// line is placed left, centred or right within rect; the text is clipped to
// rect unless DT_NOCLIP. Returns the height of the text.
int32_t DrawText(HDC hdc, const WChar* text, int32_t count, RECT* rect, uint32_t format);
bool GetTextExtentPoint32(HDC hdc, const WChar* text, int32_t count, SIZE* out);

}  // namespace plat
