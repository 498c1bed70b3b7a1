// CCachedImageLabel: a label showing only an image (image mode 1) that
// composites it over its background once and afterwards copies the result.
// The start screen's logo and icons never change while shown, and decoding
// and blending them on every repaint cost more than the rest of the screen.
#pragma once

#include "toolkit/label.h"

class CCachedImageLabel : public CLabel {
 public:
  using CLabel::CLabel;
  ~CCachedImageLabel() override;

  void EraseBackground(plat::HDC hdc) override;
  void DrawContent(const plat::RECT& rect, plat::PAINTSTRUCT& paintInfo) override;

 private:
  bool CacheValid() const;
  void Drop();

  plat::HDC cacheDc = nullptr;
  plat::HBITMAP cacheBitmap = nullptr;
  plat::HGDIOBJ oldBitmap = nullptr;
  CImage* cachedImage = nullptr;
  int32_t cachedWidth = 0, cachedHeight = 0;
  plat::COLORREF cachedBackground = 0;
};
