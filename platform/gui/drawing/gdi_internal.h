// Internal: what the drawing handles point to, and the resolved drawing
// target of a device context (pixels, origin, clip rectangles). Shared by
// the drawing, text and window-manager sources of this folder only.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/gui/drawing/gdi.h"

namespace plat {

class SizedFont;  // font_cache.h

struct GdiObject {
  explicit GdiObject(int32_t k) : kind(k) {}
  virtual ~GdiObject() = default;
  int32_t kind;
  bool stock = false;
  int32_t selections = 0;  // DCs this object is selected into
};

struct PenObject final : GdiObject {
  PenObject() : GdiObject(OBJ_PEN) {}
  int32_t style = PS_SOLID;
  int32_t width = 1;
  COLORREF colour = 0;
};

struct BrushObject final : GdiObject {
  BrushObject() : GdiObject(OBJ_BRUSH) {}
  bool null = false;
  COLORREF colour = 0;
};

struct FontObject final : GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  LOGFONT description;
  std::shared_ptr<SizedFont> sized;  // null when no font file could be loaded
};

struct BitmapObject final : GdiObject {
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  std::unique_ptr<uint8_t[]> storage;
  PixelBuffer pixels;
};

using HWND = uint32_t;

struct DeviceContext {
  bool isWindowDc = false;
  HWND hwnd = 0;
  // Window DCs: client origin in display coordinates and the visible part of
  // the window (display coordinates), fixed when the DC was made.
  POINT origin;
  std::vector<RECT> clip;
  // Selected objects (always of the slot's kind; see the accessors below).
  GdiObject* bitmap = nullptr;  // memory DCs
  GdiObject* pen = nullptr;
  GdiObject* brush = nullptr;
  GdiObject* font = nullptr;
  BitmapObject* Bitmap() const { return static_cast<BitmapObject*>(bitmap); }
  PenObject* Pen() const { return static_cast<PenObject*>(pen); }
  BrushObject* Brush() const { return static_cast<BrushObject*>(brush); }
  FontObject* Font() const { return static_cast<FontObject*>(font); }
  COLORREF textColour = 0x000000;
  COLORREF bkColour = 0xFFFFFF;
  int32_t bkMode = OPAQUE;
  POINT position;
  bool drewOnDisplay = false;  // window DCs: publish the change when released
};

// A DC resolved for one drawing operation: the buffer, the offset from the
// DC's logical coordinates to buffer coordinates, and the clip rectangles in
// buffer coordinates. For window DCs the display frame lock is held while
// the target lives.
// The frame's lock, its source's (frame.h): the threads of this process
// and, when the frame is the instrument's shared one, its other processes.
class FrameMutex {
 public:
  void lock();
  void unlock();
};

struct DrawTarget {
  PixelBuffer px;
  POINT offset;
  std::vector<RECT> clip;
  std::unique_lock<FrameMutex> lock;
  DeviceContext* dc = nullptr;  // window DCs: marked when drawn into
  bool windowDc = false;
  ~DrawTarget();  // notifies the display when a window DC drew
  bool drew = false;
};
// False when the DC has nothing to draw into (closed display, no bitmap).
bool AcquireTarget(HDC hdc, DrawTarget& out);

// Raster helpers on a target, in buffer coordinates.
void FillSpan(DrawTarget& t, RECT r, COLORREF colour);
void PlotPixel(DrawTarget& t, int32_t x, int32_t y, COLORREF colour);

// Creates a DC for a window (window manager side).
HDC CreateWindowDc(HWND hwnd, POINT origin, std::vector<RECT> clip);

// The frame and its lock (frame.cpp).
FrameMutex& DisplayFrameMutex();
PixelBuffer* DisplayFrameUnlocked();  // null when closed; caller holds the mutex

inline void WritePixel(uint8_t* p, COLORREF c) {
  p[0] = GetBValue(c);
  p[1] = GetGValue(c);
  p[2] = GetRValue(c);
}
inline COLORREF ReadPixel(const uint8_t* p) {
  return RGB(p[2], p[1], p[0]);
}

}  // namespace plat
