// CShutdownScreen: shown on "UlmixShutdown"; follows the boot thread's
// clean-up of the file stores.
#include "shell/screens/shutdown_screen.h"

#include <new>

#include "platform/text/format.h"
#include "shell/boot.h"
#include "shell/post.h"
#include "toolkit/colour_scheme.h"
#include "toolkit/label.h"
#include "toolkit/scaled_font.h"

using namespace plat;

namespace {
constexpr int32_t kLineHeight = 35;
constexpr uint32_t kCentred = DT_CENTER | DT_VCENTER;
}  // namespace

const char16_t* SHUTDOWN_StoreLabel(int32_t store) {
  switch (store) {
    case 1:
      return u"Screenshots to delete ";
    case 2:
      return u"Datasets to delete ";
    case 3:
      return u"Demodulation waves to delete ";
    default:
      return u"";
  }
}

CShutdownScreen::CShutdownScreen() {
  showHelpLine = 0;
}

// The labels go before the fonts, because each label was given one of these handles with SetFont
// and must not outlive it. Labels that could not be made are null, which delete accepts.
CShutdownScreen::~CShutdownScreen() {
  delete progressLine;
  delete title;
  for (HFONT f : {titleFont, lineFont})
    if (f) DeleteObject(f);
}

// Either label stays null when its allocation fails, so the other methods check the pointers
// before use. Font and format are set before Create.
void CShutdownScreen::OnCreated() {
  titleFont = CreateScaledFont(u"Arial", 10.0f, 400);
  lineFont = CreateScaledFont(u"Arial", 7.0f, 400);
  if ((title = new (std::nothrow) CLabel(u"Shutdown", 0, 200, 150, kLineHeight, false))) {
    title->SetFont(titleFont);
    title->SetTextFormat(kCentred);
    title->Create(hwnd);
  }
  if ((progressLine = new (std::nothrow) CLabel(u"", 0, 250, 250, kLineHeight, false))) {
    progressLine->SetFont(lineFont);
    progressLine->SetTextFormat(kCentred);
    progressLine->Create(hwnd);
  }
}

// The labels start 150 and 250 wide; stretching both to the screen's width is what lets DT_CENTER
// centre their text on the screen.
void CShutdownScreen::OnResized() {
  if (title) title->SetSize(width, kLineHeight);
  if (progressLine) progressLine->SetSize(width, kLineHeight);
}

int32_t CShutdownScreen::GetScreenId() {
  return kSCREEN_SHUTDOWN;
}

void CShutdownScreen::Activate() {
  textsDirty = 0;
  if (coloursDirty) {
    SetBackgroundColour(GetSchemeColour(SCREEN_BG_LIGHT));
    coloursDirty = 0;
  }
  if (g_sShellServices.setSoftkeys) g_sShellServices.setSoftkeys(&softkeys);
  // The start screen shows this same counter beside its data-logger row, so a value left over from
  // the self test would otherwise appear in the first clean-up line.
  g_ulSelfTestItemPercent.store(0);
}

int32_t CShutdownScreen::OnCyclicUpdate() {
  if (!progressLine) return 100;
  const int32_t store = g_lCleanupStore.load();
  if (store == 0) {
    progressLine->SetText(u"");
    return 100;
  }
  WChar line[128] = {};
  // Store 2 with count 12 and 40 percent reads "Datasets to delete", then "12 (40 %)". The three
  // atomics are loaded one after another, so a line may mix two moments until the next update.
  Format(line, u"%s %ld (%ld %%)", SHUTDOWN_StoreLabel(store), g_lCleanupCount.load(),
         g_ulSelfTestItemPercent.load());
  progressLine->SetText(line);
  return 100;
}

void CShutdownScreen::OnKey(int32_t) {}
