// What the start screen shows: logo, product name, device information, one
// row per self-test slot, the progress bar with its status line and the
// empty-battery warning; and the operations that fill them from the self
// test's values.
#include <new>

#include "common/device_type.h"
#include "diagnostics/log.h"
#include "platform/gui/display/display.h"
#include "platform/text/format.h"
#include "shell/screens/cached_image_label.h"
#include "shell/screens/start_screen.h"
#include "shell/shell_state.h"
#include "toolkit/image_bridge/image.h"
#include "toolkit/image_bridge/program_resources.h"
#include "toolkit/label.h"
#include "toolkit/progress_bar.h"
#include "toolkit/scaled_font.h"

using namespace plat;

namespace {

// Row i starts at 265 + 23 * i, so row 2 sits at y 311. The row controls are 20 high, which leaves
// 3 pixels between neighbours.
constexpr int32_t kRowTop = 265;
constexpr int32_t kRowStep = 23;
constexpr COLORREF kWarningGrey = 0xCCCCCC;
// A COLORREF keeps blue in its high byte (0x00BBGGRR), so 0xFF0000 is pure blue and not red.
constexpr COLORREF kBarBlue = 0xFF0000;
constexpr const WChar* kBatteryWarning =
    u"\n         WARNING!\n         Battery empty  !   \n         Please connect external power supply";

// The screen that the free STARTSCREEN_ functions act on, not owned here. OnCreated sets it and
// the destructor clears it; while it is null those functions do nothing.
CStartScreen* g_pStartScreen = nullptr;

int32_t RowY(int i) {
  return kRowTop + kRowStep * i;
}

}  // namespace

// The controls list owns every label, panel and bar, and deletes them in reverse order of
// creation. Icons and fonts go afterwards, because the controls were given them and must be gone
// first. The named members such as logo or rowIcon are only second pointers into the list and must
// not be deleted on their own.
CStartScreen::~CStartScreen() {
  // The check keeps a screen that is destroyed late from clearing the pointer of a newer one.
  if (g_pStartScreen == this) g_pStartScreen = nullptr;
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) delete *it;
  controls.clear();
  for (CImage* image : {okIcon, errorIcon, powerIcon}) {
    if (!image) continue;
    DestroyImage(image);
    delete image;
  }
  for (HFONT f : {titleFont, headerFont, textFont})
    if (f) DeleteObject(f);
}

// The label enters the controls list before its window is created, so the destructor frees it
// whatever Create does. When the allocation fails the result is null, and the later operations
// test their pointers for that reason. A null font leaves the label with the font it was
// constructed with.
CLabel* CStartScreen::AddLabel(const WString& text, int32_t x, int32_t y, int32_t w, int32_t h, HFONT f) {
  auto* label = new (std::nothrow) CLabel(text, x, y, w, h, false);
  if (!label) return nullptr;
  controls.push_back(label);
  if (f) label->SetFont(f);
  label->Create(hwnd);
  return label;
}

void CStartScreen::OnCreated() {
  g_pStartScreen = this;
  BuildLayout();
  // Has to follow BuildLayout, which loads the icon; earlier the pointer would not be set yet. The
  // softkey only borrows the image, and the destructor frees it through powerIcon.
  softkeys[0].image = powerIcon;
}

// Loads fonts and icons first, since the controls below take them as they are made. A control that
// cannot be allocated stays null and the rest of the layout is still built.
void CStartScreen::BuildLayout() {
  titleFont = CreateScaledFont(u"Arial", 11.0f, 700);
  headerFont = CreateScaledFont(u"Arial", 7.0f, 700);
  textFont = CreateScaledFont(u"Arial", 7.0f, 400);
  okIcon = LoadImageFromResource(IDR_ICON_OK);
  errorIcon = LoadImageFromResource(IDR_ICON_ERROR);
  powerIcon = LoadImageFromResource(IDR_ICON_POWER);

  // The warning box is created first, so it lies below every later sibling
  // until it is shown on top.
  if ((warningBox = new (std::nothrow) CLabel(305, 180, 290, 78, true))) {
    controls.push_back(warningBox);
    warningBox->SetFont(textFont);
    warningBox->SetBackgroundColour(kWarningGrey);
    warningBox->Create(hwnd);
    warningBox->Hide();
  }
  if ((logo = new (std::nothrow) CCachedImageLabel(450, 30, 250, 80, false))) {
    controls.push_back(logo);
    logo->SetImageMode(1);
    // The logo's image is passed with true and kept in no member, so the destructor above does not
    // free it. The row icons are passed with false and are freed there.
    logo->SetImage(LoadImageFromResource(g_eDeviceType == DEVICE_KMW ? IDR_LOGO_WIDE : IDR_LOGO_NARROW),
                   true);
    logo->Create(hwnd);
  }
  productName = AddLabel(WString(FieldView(g_wstrProductName)), 40, 90, 300, 30, titleFont);
  if ((separator = new (std::nothrow) CPanel(u"", 40, 120, 410, 4, true))) {
    controls.push_back(separator);
    separator->SetBackgroundColour(0);
    separator->Create(hwnd);
  }
  deviceInfoHeader = AddLabel(u"Device Information", 40, 135, 300, 20, headerFont);
  const WChar* captionTexts[3] = {u"S/N:", u"Calibration Date:", u"Firmware Version:"};
  // These fields are read once, here, so a later change to the globals does not reach the screen.
  // ShellMain fills them before it starts the window.
  const WString valueTexts[3] = {WString(FieldView(g_wstrSerialNo)), WString(FieldView(g_wstrCalDate)),
                                 WString(FieldView(g_wstrFWVersion))};
  const int32_t infoY[3] = {160, 183, 206};
  for (int i = 0; i < 3; ++i) {
    captions[i] = AddLabel(captionTexts[i], 40, infoY[i], 150, 20, textFont);
    values[i] = AddLabel(valueTexts[i], 200, infoY[i], i == 2 ? 300 : 150, 20, textFont);
  }
  selfTestHeader = AddLabel(u"Self Test", 40, 240, 100, 15, headerFont);
  if ((progressBar = new (std::nothrow) CProgressBar(195, 240, 80, 15, u""))) {
    controls.push_back(progressBar);
    progressBar->SetPercent(0);
    progressBar->SetBarColour(kBarBlue);
    progressBar->Create(hwnd);
  }
  statusLine = AddLabel(u"", 305, 240, 250, 20, headerFont);
  for (int i = 0; i < kRows; ++i) {
    // Only the slots below SLOT_BATTERY start with a name and a phase text. The battery reports
    // through the warning box instead of its row.
    const bool named = i < SLOT_BATTERY;
    rowName[i] = AddLabel(named ? POST_SlotName(i) : u"", 40, RowY(i), 120, 20, textFont);
    rowStep[i] = AddLabel(named ? POST_PhaseText(i, 0) : u"", 200, RowY(i), 100, 20, textFont);
    if ((rowIcon[i] = new (std::nothrow) CCachedImageLabel(310, RowY(i), 40, 20, false))) {
      controls.push_back(rowIcon[i]);
      rowIcon[i]->SetImageMode(1);
      rowIcon[i]->Create(hwnd);
      // Stays hidden until ShowResults gives it an image.
      rowIcon[i]->Hide();
    }
    rowComment[i] = AddLabel(u"", 360, RowY(i), 150, 20, textFont);
  }
}

// Takes back the icons and comments only; the step texts and the warning box stay as they are.
void CStartScreen::ClearRows() {
  for (int i = 0; i < kRows; ++i) {
    if (rowIcon[i]) rowIcon[i]->Hide();
    if (rowComment[i]) rowComment[i]->SetText(u"");
  }
}

void CStartScreen::ShowLiveSteps() {
  // Loaded once, so that all rows show the same moment even if the self test moves on during the
  // loop.
  const uint16_t phase = g_usSelfTestPhase.load();
  for (int i = 0; i < SLOT_BATTERY; ++i)
    if (rowStep[i]) rowStep[i]->SetText(POST_PhaseText(i, phase));
  if (!rowComment[SLOT_DATALOGGER]) return;
  const uint32_t itemPercent = g_ulSelfTestItemPercent.load();
  // A percentage of 0 blanks the comment instead of showing "0 %"; 37 gives "37 %".
  rowComment[SLOT_DATALOGGER]->SetText(itemPercent ? FormatString(u"%ld %%", itemPercent) : WString());
}

// Returns true once the self test has reached 100. A value of 130 is shown as 100 and also written
// back as 100, so other readers of the global see the limited value; 99 is shown as it is and
// returns false.
bool CStartScreen::UpdateProgress() {
  uint32_t percent = g_ulSelfTestPercent.load();
  const bool complete = percent >= 100;
  if (complete) {
    percent = 100;
    g_ulSelfTestPercent.store(100);
  }
  if (progressBar) progressBar->SetPercent(int32_t(percent));
  return complete;
}

// Turns each slot's final values into its row: a passed slot gets the OK icon and its own comment,
// a failed one the error icon, the name of the failing step and the service hint. Reads the
// results as they stand, so it belongs after the end of the self test.
void CStartScreen::ShowResults() {
  for (int i = 0; i < kRows; ++i) {
    const bool passed = g_abSelfTestPassed[i].load();
    if (i == SLOT_BATTERY) {
      if (!passed && warningBox) {
        warningBox->SetText(kBatteryWarning);
        warningBox->ShowOnTop();
      }
      // The battery is done here in both cases: an empty one gets no icon, no log line and no
      // AllowService call.
      continue;
    }
    if (passed) {
      if (rowIcon[i]) {
        // One icon object serves all the passed rows, hence false: no row may free it.
        rowIcon[i]->SetImage(okIcon, false);
        rowIcon[i]->Show();
      }
      if (rowComment[i]) rowComment[i]->SetText(WString(FieldView(g_awstrSelfTestComment[i])));
      continue;
    }
    const WChar* step = POST_StepName(g_alSelfTestFailStep[i].load());
    if (rowIcon[i]) {
      rowIcon[i]->SetImage(errorIcon, false);
      rowIcon[i]->Show();
    }
    WChar line[128] = {};
    Format(line, u"Self Test: %s  (Error %d) in Step <%s>", POST_SlotName(i), g_alSelfTestError[i].load(),
           step);
    // The text goes in as an argument, not as the format, so a percent sign in it is printed and
    // not interpreted.
    if (pGlobalTraceLog) pGlobalTraceLog->WriteLine(u"%s", line);
    if (rowStep[i]) rowStep[i]->SetText(step);
    if (rowComment[i]) rowComment[i]->SetText(u"Please contact service");
    AllowService();
  }
}

// Noted here, where every status text passes (the screen's own and the
// exported call's), so that the boot report names what the line showed.
void CStartScreen::SetStatus(const WString& text) {
  if (statusLine) statusLine->SetText(text);
  plat::NoteStatusText(text);
}

void STARTSCREEN_ShowLiveSteps() {
  if (g_pStartScreen) g_pStartScreen->ShowLiveSteps();
}
// Without a screen the answer is false, even if the percentage has reached 100, and the global is
// not limited.
bool STARTSCREEN_UpdateProgress() {
  return g_pStartScreen && g_pStartScreen->UpdateProgress();
}
void STARTSCREEN_ShowResults() {
  if (g_pStartScreen) g_pStartScreen->ShowResults();
}
void STARTSCREEN_SetStatus(const WString& text) {
  // Without a screen the text is dropped entirely, so it is not noted for the boot report either.
  if (!g_pStartScreen) return;
  g_pStartScreen->SetStatus(text);
}
