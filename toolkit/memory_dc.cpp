// CMemoryDC: a compatible bitmap of the client size behind a memory DC.
#include "toolkit/memory_dc.h"

using namespace plat;

// Collects one paint operation in an off-screen bitmap. The bitmap covers the whole client area
// even if rect is smaller, so callers draw in unshifted client coordinates before Finish copies
// rect across.
CMemoryDC::CMemoryDC(HWND w, HDC target, const RECT* r) : targetDc(target), window(w) {
  RECT client;
  if (!GetClientRect(window, &client)) client = RECT{};
  rect = r ? *r : client;
  memoryDc = CreateCompatibleDC(targetDc);
  bitmap = CreateCompatibleBitmap(targetDc, client.right - client.left, client.bottom - client.top);
  if (memoryDc && bitmap) oldBitmap = SelectObject(memoryDc, bitmap);
}

CMemoryDC::~CMemoryDC() {
  Finish();
}

void CMemoryDC::Finish() {
  // Lets the destructor run after an explicit Finish without copying or releasing twice.
  if (finished) return;
  finished = true;
  if (memoryDc && bitmap) {
    BitBlt(targetDc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memoryDc, rect.left,
           rect.top, SRCCOPY);
  }
  // GDI does not delete a bitmap that is still selected into a context.
  if (memoryDc && oldBitmap) SelectObject(memoryDc, oldBitmap);
  if (bitmap) DeleteObject(bitmap);
  if (memoryDc) DeleteDC(memoryDc);
  memoryDc = nullptr;
  bitmap = nullptr;
}
