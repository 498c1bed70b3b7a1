// Rectangle helpers of gdi.h.
#include <algorithm>

#include "platform/gui/drawing/gdi.h"

namespace plat {

// Does arithmetic on rectangles whose right and bottom edges are exclusive, tolerating null
// pointers: IsRectEmpty calls a null rectangle empty, and the other helpers return false.
bool SetRect(RECT* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!r) return false;
  *r = RECT{left, top, right, bottom};
  return true;
}

bool IsRectEmpty(const RECT* r) {
  return !r || r->right <= r->left || r->bottom <= r->top;
}

bool IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return false;
  // Built in a local, so out may be a or b. Rectangles that only touch, such as 0 to 10 and 10 to
  // 20, meet in 10 to 10, which is empty.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{};
    return false;
  }
  *out = r;
  return true;
}

bool UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return false;
  // An empty operand is left out, so its coordinates cannot stretch the result.
  if (IsRectEmpty(a)) {
    *out = *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(out);
}

bool OffsetRect(RECT* r, int32_t dx, int32_t dy) {
  if (!r) return false;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return true;
}

bool PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

}  // namespace plat
