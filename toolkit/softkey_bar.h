// CSoftkeyBar: a row or column of softkey buttons. It owns the buttons,
// lays them out (each one pixel larger than its step, so neighbours share
// an edge) and relays a button's click to its listener as {bar, index}.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/member_callback.h"
#include "toolkit/panel.h"
#include "toolkit/softkey_button.h"

class CImage;

class CSoftkeyBar : public CPanel {
 public:
  // orientation 0 or 1: buttons stacked top to bottom; other values: side by side.
  CSoftkeyBar(int32_t x, int32_t y, int32_t width, int32_t height, int32_t count, int32_t orientation);
  ~CSoftkeyBar() override;

  void OnCreated() override;
  void OnFontChanged(HFONT font) override;
  void OnResized() override;
  bool OnTextColourChanged(COLORREF colour) override;
  void Show() override;
  void Hide() override;

  void SetButtonText(int32_t index, const plat::WString& text);
  void SetButtonFont(int32_t index, HFONT buttonFont);
  void SetButtonImage(int32_t index, CImage* image);
  void SetButtonColours(COLORREF background, COLORREF outerFrame, COLORREF innerFrame, COLORREF face);
  void SetListener(CMemberCallback* newListener, bool owns);

  int32_t GetCount() const { return count; }
  CSoftkeyButton* GetButton(int32_t index) const;  // null outside 0..count-1

 private:
  void Layout();
  void ClickRelay(const sCALLBACK_ARGS& args, uint32_t message);

  int32_t orientation;
  int32_t count;
  uint8_t shownFlag = 0;  // cleared by Show and Hide
  std::vector<std::unique_ptr<CSoftkeyButton>> buttons;
  bool ownsListener = false;
  CMemberCallback* listener = nullptr;
};
