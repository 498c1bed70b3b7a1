// Drawing a decoded image into a device context. The picture is resampled
// in premultiplied alpha (so transparent pixels do not bleed their colour
// into the edges of an icon) and then composited: opaque pictures are
// copied straight in, others are blended over the pixels the context shows,
// read back through a memory DC so the window's clipping still applies.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/image_codecs/bitmap_image.h"

namespace plat::imaging {

namespace {

// Output pixel i takes sum(weight * input[first + k]).
struct Taps {
  int32_t first = 0;
  std::vector<float> weights;
};

// 1-D resampling of n inputs to m outputs: box coverage when shrinking
// (every input contributes by the share of it that an output covers),
// linear interpolation between pixel centres when enlarging.
std::vector<Taps> MakeTaps(int32_t n, int32_t m) {
  std::vector<Taps> taps(static_cast<size_t>(m));
  const double scale = double(n) / m;
  for (int32_t i = 0; i < m; ++i) {
    Taps& t = taps[size_t(i)];
    if (n == m) {
      t.first = i;
      t.weights = {1.0f};
    } else if (scale > 1.0) {
      const double a = i * scale, b = (i + 1) * scale;
      t.first = int32_t(a);
      const int32_t last = std::min(n - 1, int32_t(std::ceil(b)) - 1);
      for (int32_t k = t.first; k <= last; ++k) {
        const double cover = std::min<double>(b, k + 1) - std::max<double>(a, k);
        t.weights.push_back(float(cover / scale));
      }
    } else {
      const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(n - 1));
      t.first = std::min(int32_t(centre), n - 1);
      const float frac = float(centre - t.first);
      t.weights = {1.0f - frac};
      if (t.first + 1 < n) t.weights.push_back(frac);
    }
  }
  return taps;
}

// Premultiplied RGBA floats, rows of w pixels.
struct Plane {
  int32_t w = 0, h = 0;
  std::vector<float> v;
  float* At(int32_t x, int32_t y) { return &v[(size_t(y) * w + x) * 4]; }
};

void Resample(const Bitmap& image, const RECT& src, int32_t dw, int32_t dh, Plane* out) {
  const int32_t sw = src.right - src.left, sh = src.bottom - src.top;
  // Horizontal pass straight from the 8-bit pixels.
  Plane h;
  h.w = dw, h.h = sh;
  h.v.assign(size_t(dw) * sh * 4, 0.0f);
  const std::vector<Taps> tx = MakeTaps(sw, dw);
  for (int32_t y = 0; y < sh; ++y) {
    const uint8_t* row = image.Row(uint32_t(src.top + y)) + size_t(src.left) * 4;
    for (int32_t x = 0; x < dw; ++x) {
      float* o = h.At(x, y);
      const Taps& t = tx[size_t(x)];
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const uint8_t* p = row + size_t(t.first + int32_t(k)) * 4;
        const float a = p[3] / 255.0f, wt = t.weights[k];
        o[0] += wt * p[0] * a, o[1] += wt * p[1] * a, o[2] += wt * p[2] * a, o[3] += wt * a;
      }
    }
  }
  out->w = dw, out->h = dh;
  out->v.assign(size_t(dw) * dh * 4, 0.0f);
  const std::vector<Taps> ty = MakeTaps(sh, dh);
  for (int32_t y = 0; y < dh; ++y) {
    const Taps& t = ty[size_t(y)];
    for (size_t k = 0; k < t.weights.size(); ++k) {
      const float wt = t.weights[k];
      for (int32_t x = 0; x < dw; ++x) {
        const float* i = h.At(x, t.first + int32_t(k));
        float* o = out->At(x, y);
        for (int c = 0; c < 4; ++c) o[c] += wt * i[c];
      }
    }
  }
}

uint8_t ToByte(float v) {
  return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// Composites the plane over the 24-bit rows (top-down, stride bytes).
void Composite(Plane& p, uint8_t* bits, int32_t stride) {
  for (int32_t y = 0; y < p.h; ++y) {
    uint8_t* d = bits + ptrdiff_t(y) * stride;
    for (int32_t x = 0; x < p.w; ++x, d += 3) {
      const float* s = p.At(x, y);
      const float keep = 1.0f - std::clamp(s[3], 0.0f, 1.0f);
      for (int c = 0; c < 3; ++c) d[c] = ToByte(s[c] + d[c] * keep);
    }
  }
}

}  // namespace

HRESULT DrawBitmap(const Bitmap& image, HDC hdc, const RECT* dst, const RECT* src) {
  if (!hdc) return E_INVALIDARG;
  if (!dst) return E_POINTER;
  const RECT all{0, 0, int32_t(image.width), int32_t(image.height)};
  const RECT s = src ? *src : all;
  if (s.left < 0 || s.top < 0 || s.right > all.right || s.bottom > all.bottom || s.left >= s.right ||
      s.top >= s.bottom) {
    return E_INVALIDARG;
  }
  const int64_t dw = int64_t(dst->right) - dst->left, dh = int64_t(dst->bottom) - dst->top;
  if (dw <= 0 || dh <= 0) return S_OK;  // nothing to cover
  if (uint64_t(dw) * uint64_t(dh) > kMaxImagePixels) return E_INVALIDARG;

  Plane plane;
  try {
    Resample(image, s, int32_t(dw), int32_t(dh), &plane);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }

  BITMAPINFO info;
  info.bmiHeader.biWidth = int32_t(dw);
  info.bmiHeader.biHeight = -int32_t(dh);  // top-down
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const int32_t stride = Stride24(int32_t(dw));

  if (!image.hasAlpha) {
    std::vector<uint8_t> bits;
    try {
      bits.assign(size_t(stride) * size_t(dh), 0);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    Composite(plane, bits.data(), stride);
    return StretchDIBits(hdc, dst->left, dst->top, int32_t(dw), int32_t(dh), 0, 0, int32_t(dw), int32_t(dh),
                         bits.data(), &info, DIB_RGB_COLORS, SRCCOPY) > 0
               ? S_OK
               : E_FAIL;
  }

  HDC mem = CreateCompatibleDC(hdc);
  if (!mem) return E_FAIL;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section) {
    DeleteDC(mem);
    return E_OUTOFMEMORY;
  }
  HGDIOBJ old = SelectObject(mem, section);
  HRESULT hr = E_FAIL;
  if (BitBlt(mem, 0, 0, int32_t(dw), int32_t(dh), hdc, dst->left, dst->top, SRCCOPY)) {
    Composite(plane, static_cast<uint8_t*>(bits), stride);
    if (BitBlt(hdc, dst->left, dst->top, int32_t(dw), int32_t(dh), mem, 0, 0, SRCCOPY)) hr = S_OK;
  }
  SelectObject(mem, old);
  DeleteObject(section);
  DeleteDC(mem);
  return hr;
}

}  // namespace plat::imaging
