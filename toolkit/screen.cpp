// CScreen defaults (screen.h).
#include "toolkit/screen.h"

using namespace plat;

// Gives screens default behaviour: hidden creation, hooks that do nothing or return fixed values,
// and ownership of one nested screen.
CScreen::CScreen() : CPanel(u"", 0, 0, 700, 300, false) {}

CScreen::~CScreen() {
  delete subScreen;
}

uint32_t CScreen::GetStyle() {
  return CPanel::GetStyle() & ~WS_VISIBLE;
}
CScreen* CScreen::GetSubScreen() {
  return nullptr;
}

void CScreen::Close(int32_t first, int32_t second) {
  if (!subScreen) return;
  // The nested screen's Close runs while it still exists; the default version closes deeper levels
  // first, so they go from the inside out.
  subScreen->Close(first, second);
  delete subScreen;  // its destructor destroys its window
  subScreen = nullptr;
}

int32_t CScreen::Hook24() {
  return 0;
}
void CScreen::Hook25() {}
int32_t CScreen::OnCyclicUpdate() {
  return 100;
}
int32_t CScreen::Hook27() {
  return 100;
}
void CScreen::Hook29() {}
void CScreen::OnArrowKey(int32_t) {}
void CScreen::Hook31() {}
void CScreen::Hook32() {}
void CScreen::Hook33() {}
int32_t CScreen::Hook34() {
  return 0;
}
void CScreen::Hook35(WString& out) {
  out.clear();
}
