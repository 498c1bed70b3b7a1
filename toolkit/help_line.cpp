// CHelpLine (help_line.h).
#include "toolkit/help_line.h"

using namespace plat;

CHelpLine::CHelpLine(int32_t nx, int32_t ny, int32_t w, int32_t h) : CLabel(nx, ny, w, h, false) {
  textFormat = 0x804;
  marginLeft = 32;
  Reset(true);
}

CHelpLine::~CHelpLine() {
  if (timerState != kNoEntry && hwnd) KillTimer(hwnd, kTimerId);
}

// With stopTimer false a running temporary message stays visible; when its timer fires, the
// permanent text, now empty unless set again, replaces it.
void CHelpLine::Reset(bool stopTimer) {
  permanentText.clear();
  for (auto& m : messages) m.clear();
  for (auto& s : stamps) s = kNoEntry;
  currentMessage = -1;
  if (stopTimer) {
    if (hwnd) KillTimer(hwnd, kTimerId);
    if (timerState != kNoEntry) {
      timerState = kNoEntry;
      SetText(permanentText);
    }
  } else if (timerState == kNoEntry) {
    SetText(permanentText);
  }
}

void CHelpLine::SetPermanentText(const WString& t) {
  permanentText = t;
  // While a temporary message is showing, the new text is only stored and appears when the timer
  // fires.
  if (timerState == kNoEntry) SetText(permanentText);
}

void CHelpLine::ShowTemporaryMessage(const WString& t, uint32_t durationMs) {
  if (!hwnd) return;
  messages[0] = t;
  currentMessage = 0;
  timerState = 0;
  SetText(t);
  // Setting the same id again replaces the running timer, so a second message gets its full
  // duration.
  SetTimer(hwnd, kTimerId, durationMs, nullptr);
}

LRESULT CHelpLine::WindowProc(HWND h, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    // Window timers repeat until killed, so this makes it fire once.
    KillTimer(h, kTimerId);
    timerState = kNoEntry;
    currentMessage = -1;
    SetText(permanentText);
    return 0;
  }
  return CLabel::WindowProc(h, message, wParam, lParam);
}
