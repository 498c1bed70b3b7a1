// CLabel: a panel that shows a text (with margins and the platform's text
// layout flags) and/or an image (fitted, stretched, at a position or
// aligned by the text flags), optionally painted through an off-screen
// bitmap so it never flickers.
#pragma once

#include "toolkit/panel.h"

class CImage;

class CLabel : public CPanel {
 public:
  CLabel(int32_t x, int32_t y, int32_t width, int32_t height, bool border);
  CLabel(const plat::WString& text, int32_t x, int32_t y, int32_t width, int32_t height, bool border);
  ~CLabel() override;

  void OnFontChanged(HFONT font) override;
  void EraseBackground(HDC hdc) override;
  void Paint(const RECT& clientRect, PAINTSTRUCT& paintInfo) override;

  virtual void DrawContent(const RECT& rect, PAINTSTRUCT& paintInfo);
  virtual void DrawText(const RECT& rect, PAINTSTRUCT& paintInfo, bool withMargins);
  virtual bool HasImage();
  virtual void SetText(const plat::WString& newText);
  virtual void SetText(const plat::WChar* newText);
  virtual void SetImage(CImage* newImage, bool owns);
  virtual void SetImageMode(int32_t mode);
  virtual void SetImageStretched(bool on);
  virtual void SetImageAtPosition(bool on);
  virtual void SetImagePosition(int32_t newX, int32_t newY);
  virtual void SetImageFitted(bool on);

  // Stores flags | 0x800 (no prefix processing) and redraws.
  void SetTextFormat(uint32_t flags);
  uint32_t GetTextFormat() const { return textFormat; }
  CImage* GetImage() const { return image; }
  int32_t GetImageMode() const { return imageMode; }

  int32_t marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
  bool doubleBuffered = false;

 protected:
  void DrawImage(const RECT& rect, HDC hdc);

  uint32_t textFormat = 0x800;
  bool ownsImage = false;
  CImage* image = nullptr;
  int32_t imageMode = 0;  // 0 text only, 1 image only, 2 image with text over it
  bool imageStretched = false, imageAtPosition = false, imageFitted = false;
  int32_t imageX = 0, imageY = 0;
};
