// Invalidation, visible regions, paint and window device contexts, and the
// default window procedure.
#include <algorithm>

#include "platform/gui/drawing/gdi_internal.h"
#include "platform/gui/windows/wm_internal.h"

namespace plat {
namespace wm {

// Removes cut from every rectangle of region (up to four pieces each).
void SubtractRect(std::vector<RECT>& region, const RECT& cut) {
  std::vector<RECT> out;
  out.reserve(region.size() + 4);
  for (const RECT& r : region) {
    RECT i;
    if (!IntersectRect(&i, &r, &cut)) {
      out.push_back(r);
      continue;
    }
    if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
  }
  region.swap(out);
}

std::vector<RECT> VisibleRegionLocked(const Window& w) {
  if (!VisibleLocked(w)) return {};
  RECT r = ScreenRect(w);
  for (const Window* p = w.parent ? Find(w.parent) : nullptr; p; p = p->parent ? Find(p->parent) : nullptr) {
    RECT pr = ScreenRect(*p);
    if (!IntersectRect(&r, &r, &pr)) return {};
  }
  std::vector<RECT> region{r};
  // Siblings above clip a window that asks for it (top-level windows always
  // clip each other), at every level up to the top.
  for (const Window* a = &w; a; a = a->parent ? Find(a->parent) : nullptr) {
    if (a->parent && !(a->style & WS_CLIPSIBLINGS)) continue;
    // On the instrument display the top level is the instrument's, with the
    // windows of every process in it.
    if (!a->parent && ClipByInstrumentLocked(a->handle, region)) continue;
    const std::vector<HWND>& sib = SiblingsOf(*a);
    // Siblings share their parent's origin: work it out once, not once per
    // sibling (a screen of labels has dozens of them).
    const Window* parent = a->parent ? Find(a->parent) : nullptr;
    const POINT origin = parent ? ClientOrigin(*parent) : POINT{0, 0};
    auto it = std::find(sib.begin(), sib.end(), a->handle);
    for (++it; it < sib.end(); ++it) {
      const Window* s = Find(*it);
      if (!s || !(s->style & WS_VISIBLE)) continue;
      RECT sr = s->rect;
      OffsetRect(&sr, origin.x, origin.y);
      SubtractRect(region, sr);
    }
  }
  if (w.style & WS_CLIPCHILDREN) {
    const POINT origin = ClientOrigin(w);
    for (HWND c : w.children) {
      const Window* cw = Find(c);
      if (!cw || !(cw->style & WS_VISIBLE)) continue;
      RECT cr = cw->rect;
      OffsetRect(&cr, origin.x, origin.y);
      SubtractRect(region, cr);
    }
  }
  return region;
}

void InvalidateLocked(Window& w, const RECT* clientRect, bool erase) {
  if (!VisibleLocked(w)) return;
  RECT client{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  RECT r = client;
  if (clientRect && !IntersectRect(&r, clientRect, &client)) return;
  if (IsRectEmpty(&r)) return;
  if (w.invalid) {
    UnionRect(&w.update, &w.update, &r);
  } else {
    w.update = r;
    w.invalid = true;
  }
  w.erase = w.erase || erase;
  WakeLocked(w.thread);
  // Without WS_CLIPCHILDREN the parent paints over its children, which then
  // have to paint again on top.
  if (w.style & WS_CLIPCHILDREN) return;
  for (HWND c : w.children) {
    Window* cw = Find(c);
    if (!cw) continue;
    RECT cr;
    if (!IntersectRect(&cr, &r, &cw->rect)) continue;
    OffsetRect(&cr, -cw->rect.left, -cw->rect.top);
    InvalidateLocked(*cw, &cr, erase);
  }
}

void InvalidateTreeLocked(Window& w, const RECT& clientRect) {
  if (!VisibleLocked(w)) return;
  InvalidateLocked(w, &clientRect, true);
  // What was uncovered shows old pixels in every window under it, also in
  // the children of a parent that clips them (its own paint leaves them
  // alone, and nothing else would make them paint), at every depth.
  for (HWND c : w.children) {
    Window* cw = Find(c);
    RECT cr;
    if (!cw || !IntersectRect(&cr, &clientRect, &cw->rect)) continue;
    OffsetRect(&cr, -cw->rect.left, -cw->rect.top);
    InvalidateTreeLocked(*cw, cr);
  }
}

void InvalidateUnderLocked(HWND parent, RECT displayRect) {
  if (parent) {
    Window* p = Find(parent);
    if (!p) return;
    POINT o = ClientOrigin(*p);
    OffsetRect(&displayRect, -o.x, -o.y);
    InvalidateTreeLocked(*p, displayRect);
    return;
  }
  for (HWND h : S().topLevel) RepaintUnderLocked(h, displayRect);
  QueueRemoteRepaintsLocked(displayRect);
}

void RepaintUnderLocked(HWND hwnd, RECT displayRect) {
  Window* t = Find(hwnd);
  if (!t) return;
  RECT r;
  RECT tr = ScreenRect(*t);
  if (!IntersectRect(&r, &displayRect, &tr)) return;
  OffsetRect(&r, -tr.left, -tr.top);
  InvalidateTreeLocked(*t, r);
}

}  // namespace wm

using namespace wm;

bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w) return false;
  InvalidateLocked(*w, rect, erase);
  return true;
}

bool ValidateRect(HWND hwnd, const RECT*) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w) return false;
  w->invalid = false;
  w->erase = false;
  return true;
}

bool GetUpdateRect(HWND hwnd, RECT* out, bool) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w || !w->invalid) {
    if (out) *out = RECT{};
    return false;
  }
  if (out) *out = w->update;
  return true;
}

bool UpdateWindow(HWND hwnd) {
  bool paint = false;
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(S().m);
    Window* w = Find(hwnd);
    if (!w) return false;
    if (w->thread != GetCurrentThreadId()) return true;  // its own thread paints it
    if (!VisibleLocked(*w)) {
      w->invalid = false;
      return true;
    }
    paint = w->invalid;
    if (paint) ++S().paintsDelivered;
  }
  if (paint) SendMessage(hwnd, WM_PAINT, 0, 0);
  {
    std::lock_guard<std::mutex> lock(S().m);
    Window* w = Find(hwnd);
    if (!w) return true;
    children = w->children;
  }
  for (HWND c : children) UpdateWindow(c);
  return true;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps) return nullptr;
  bool erase = false;
  HDC dc = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().m);
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    RECT paint = w->invalid ? w->update : RECT{};
    erase = w->invalid && w->erase;
    w->invalid = false;
    w->erase = false;
    // The parent paints over its children (unless it clips them), so every
    // child under the painted area paints again afterwards, including one
    // created after the parent became invalid.
    if (!(w->style & WS_CLIPCHILDREN) && !IsRectEmpty(&paint)) {
      for (HWND c : w->children) {
        Window* cw = Find(c);
        RECT cr;
        if (!cw || !IntersectRect(&cr, &paint, &cw->rect)) continue;
        OffsetRect(&cr, -cw->rect.left, -cw->rect.top);
        InvalidateLocked(*cw, &cr, true);
      }
    }
    std::vector<RECT> region = VisibleRegionLocked(*w);
    POINT o = ClientOrigin(*w);
    RECT screenPaint = paint;
    OffsetRect(&screenPaint, o.x, o.y);
    std::vector<RECT> clip;
    for (const RECT& r : region) {
      RECT i;
      if (IntersectRect(&i, &r, &screenPaint)) clip.push_back(i);
    }
    dc = CreateWindowDc(hwnd, o, std::move(clip));
    ps->rcPaint = paint;
  }
  ps->hdc = dc;
  ps->fErase = erase;
  if (erase && dc) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

bool EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return false;
  return DeleteDC(ps->hdc);
}

HDC GetDC(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().m);
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  return CreateWindowDc(hwnd, ClientOrigin(*w), VisibleRegionLocked(*w));
}

int32_t ReleaseDC(HWND, HDC hdc) {
  return hdc && hdc->isWindowDc && DeleteDC(hdc) ? 1 : 0;
}

LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      {
        std::lock_guard<std::mutex> lock(S().m);
        Window* w = Find(hwnd);
        if (w && w->cls) brush = w->cls->wc.hbrBackground;
      }
      if (!brush) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    default:
      return 0;
  }
}

}  // namespace plat
