// CMemoryDC: an off-screen drawing context over a window's client area for
// one paint operation; Finish() copies the chosen rectangle to the target.
#pragma once

#include "platform/gui/drawing/gdi.h"
#include "platform/gui/windows/window.h"

class CMemoryDC {
 public:
  // rect: the area copied back (null = the whole client area).
  CMemoryDC(plat::HWND window, plat::HDC targetDc, const plat::RECT* rect);
  ~CMemoryDC();  // finishes if Finish was not called
  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;

  // The context to draw into, in the window's client coordinates.
  plat::HDC GetDC() const { return memoryDc; }
  const plat::RECT& GetRect() const { return rect; }
  // Copies rect to the same place in the target and releases everything.
  void Finish();

 private:
  plat::RECT rect;
  plat::HDC memoryDc = nullptr;
  plat::HGDIOBJ oldBitmap = nullptr;
  plat::HDC targetDc = nullptr;
  plat::HBITMAP bitmap = nullptr;
  plat::HWND window = 0;
  bool finished = false;
};
