// CProgressBar: a label with a framed bar filled to a percentage, and a
// right-aligned text area whose width is set by the caption.
#pragma once

#include "toolkit/label.h"

class CProgressBar : public CLabel {
 public:
  CProgressBar(int32_t x, int32_t y, int32_t width, int32_t height, const plat::WString& caption);

  void OnCreated() override;
  void OnFontChanged(HFONT font) override;
  void DrawContent(const RECT& rect, PAINTSTRUCT& paintInfo) override;

  void SetPercent(int32_t p);  // clamped to 0..100; redraws when it changed
  void SetBarColour(COLORREF c);
  int32_t GetPercent() const { return percent; }
  int32_t GetCaptionWidth() const { return captionWidth; }
  int32_t GetSpaceWidth() const { return spaceWidth; }

  bool showCaption = true;
  bool captionOnly = false;
  COLORREF frameColour;

 private:
  void MeasureCaption();

  int32_t captionWidth = 30;
  int32_t spaceWidth = 0;
  int32_t percent = 0;
  COLORREF barColour;
  plat::WString caption;
};
