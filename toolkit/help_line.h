// CHelpLine: a label strip that shows a permanent text and can show a
// temporary message that timer 301 replaces by the permanent text again.
#pragma once

#include "toolkit/label.h"

class CHelpLine : public CLabel {
 public:
  static constexpr uint32_t kNoEntry = 0x80000000u;
  static constexpr uintptr_t kTimerId = 301;

  CHelpLine(int32_t x, int32_t y, int32_t width, int32_t height);
  ~CHelpLine() override;

  LRESULT WindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;

  void Reset(bool stopTimer);
  void SetPermanentText(const plat::WString& t);
  // Shows text until timer 301 fires after durationMs, then the permanent
  // text again (needs a window).
  void ShowTemporaryMessage(const plat::WString& t, uint32_t durationMs);

  plat::WString permanentText;
  plat::WString messages[4];
  uint32_t word = kNoEntry;
  uint32_t timerState = kNoEntry;
  uint32_t stamps[4] = {kNoEntry, kNoEntry, kNoEntry, kNoEntry};
  int32_t currentMessage = -1;
};
