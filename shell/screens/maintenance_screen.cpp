// CMaintenanceScreen: the three maintenance actions and the return keys.
#include "shell/screens/maintenance_screen.h"

#include <new>

#include "datalogger/config_store.h"
#include "datalogger/stores.h"
#include "platform/text/format.h"
#include "shell/shell_state.h"
#include "toolkit/colour_scheme.h"
#include "toolkit/label.h"
#include "toolkit/scaled_font.h"

using namespace plat;

namespace {

// Offers system information, a factory reset and a store reorganisation on three softkeys that
// share one text box. Each handler composes its message in the common text member, passes it to
// the box and uses its own flag to decide between showing and hiding. OnCreated makes the box,
// Activate puts the softkeys on the bars, and Close clears the flags.
constexpr int kSoftkeyInfo = 6;
constexpr int kSoftkeyFactory = 7;
constexpr int kSoftkeyReorg = 8;

// The screen whose box shows the running reorganisation (window thread).
CMaintenanceScreen* g_pReorgScreen = nullptr;

// Appends without ever growing past the screen's text size.
void AppendBounded(WString& text, WStringView more) {
  // One character is kept for a terminator, so the text stops at 2047. With 2040 characters
  // present, at most 7 more are appended.
  const size_t room = CMaintenanceScreen::kTextSize - 1;
  if (text.size() >= room) return;
  text.append(more.substr(0, room - text.size()));
}

}  // namespace

CMaintenanceScreen::CMaintenanceScreen() {
  showHelpLine = 0;
  handlers[0] = std::make_unique<CMemberCallback>(this, &CMaintenanceScreen::SystemInfo);
  handlers[1] = std::make_unique<CMemberCallback>(this, &CMaintenanceScreen::FactorySetup);
  handlers[2] = std::make_unique<CMemberCallback>(this, &CMaintenanceScreen::ReorgMemory);
  // The softkey table holds plain pointers; the handlers array owns the callbacks and must live as
  // long as the table is in use.
  softkeys[kSoftkeyInfo].handler = handlers[0].get();
  softkeys[kSoftkeyFactory].handler = handlers[1].get();
  softkeys[kSoftkeyReorg].handler = handlers[2].get();
}

CMaintenanceScreen::~CMaintenanceScreen() {
  // Keeps ReorgProgress from writing to a deleted screen.
  if (g_pReorgScreen == this) g_pReorgScreen = nullptr;
  delete textBox;
  if (boxFont) DeleteObject(boxFont);
}

void CMaintenanceScreen::OnCreated() {
  boxFont = CreateScaledFont(u"Arial", 8.0f, 700);
  if ((textBox = new (std::nothrow) CLabel(200, 100, 400, 200, false))) {
    textBox->doubleBuffered = true;
    textBox->SetFont(boxFont);
    textBox->Create(hwnd);
    textBox->Hide();
  }
}

int32_t CMaintenanceScreen::GetScreenId() {
  return kSCREEN_MAINTENANCE;
}

void CMaintenanceScreen::Activate() {
  // Labels are filled in before the softkeys are handed over below, because the bars are given
  // their texts at that moment.
  if (textsDirty) {
    softkeys[kSoftkeyInfo].label = u"System\nInfo";
    softkeys[kSoftkeyFactory].label = u"Factory\nSetup";
    softkeys[kSoftkeyReorg].label = u"Reorg\nMemory";
    textsDirty = 0;
  }
  if (coloursDirty) {
    SetBackgroundColour(GetSchemeColour(SCREEN_BG_LIGHT));
    coloursDirty = 0;
  }
  if (g_sShellServices.setSoftkeys) g_sShellServices.setSoftkeys(&softkeys);
}

void CMaintenanceScreen::Close(int32_t first, int32_t second) {
  CScreen::Close(first, second);
  // After reopening, the first press of a softkey counts as a request to show its text.
  infoShown = factoryShown = reorgShown = false;
}

void CMaintenanceScreen::OnKey(int32_t keyIndex) {
  CScreen* target = keyIndex == kKEY_SPACE    ? returnScreen12
                    : keyIndex == kKEY_ESCAPE ? returnScreen14
                                              : nullptr;
  // A return screen that is not set is passed on as null. SHELL_ShowScreen then leaves no current
  // screen, and the next cyclic tick brings up the start screen.
  if ((keyIndex == kKEY_SPACE || keyIndex == kKEY_ESCAPE) && g_sShellServices.showScreen)
    g_sShellServices.showScreen(target);
}

void CMaintenanceScreen::SetBoxText(const WString& t) {
  if (!textBox) return;
  textBox->SetText(t);
}

void CMaintenanceScreen::ShowBox() {
  if (textBox) textBox->ShowOnTop();
}

void CMaintenanceScreen::HideBox() {
  if (textBox) textBox->Hide();
}

void CMaintenanceScreen::SystemInfo(const sCALLBACK_ARGS&, uint32_t) {
  text = FormatString(
      u"\n OSVersion:       %s\n BLVersion:        %s\n FWVersion:       %s\n ProductName:   %s\n SerialNo:  "
      u"  "
      u"       %s\n Cal Date:          %s",
      FieldView(g_wstrOSVersion), FieldView(g_wstrBLVersion), FieldView(g_wstrFWVersion),
      FieldView(g_wstrProductName), FieldView(g_wstrSerialNo), FieldView(g_wstrCalDate));
  if (text.size() >= kTextSize) text.resize(kTextSize - 1);
  SetBoxText(text);
  // The flag tells whether the box shows this very text. If another action's text is on display,
  // the flag is false and the press replaces that text instead of hiding the box.
  if (!infoShown) {
    ShowBox();
    infoShown = true;
  } else {
    HideBox();
    infoShown = false;
  }
  factoryShown = reorgShown = false;
}

void CMaintenanceScreen::FactorySetup(const sCALLBACK_ARGS&, uint32_t) {
  text = u"\n\n\n\n Your device is set to factory settings\n and a recall of \"Factory Setup\" occur.";
  SetBoxText(text);
  // The files are deleted only by the press that shows the message; the press that hides it
  // deletes nothing.
  if (!factoryShown) {
    ShowBox();
    DL_DeleteDeviceSetupIni();
    DL_DeleteLastPowerDownIni();
    DL_DeleteDeviceSetupDat();
  } else {
    HideBox();
  }
  factoryShown = !factoryShown;
  infoShown = false;
}

void CMaintenanceScreen::ReorgProgress(uint32_t percent) {
  if (!g_pReorgScreen) return;
  WChar line[kTextSize] = {};
  // The percentage goes into a local line and not into the accumulated text, so 20 % replaces 10 %
  // instead of following it.
  Format(line, u"%s %d %%", g_pReorgScreen->text, percent);
  g_pReorgScreen->SetBoxText(line);
}

void CMaintenanceScreen::ReorgMemory(const sCALLBACK_ARGS&, uint32_t) {
  text = u"\n\nYour memory will be reorganized!\n";
  // The progress callback receives only a percentage, so it finds its screen through this pointer,
  // which is set just for the duration of this handler.
  g_pReorgScreen = this;
  SetBoxText(text);
  if (!reorgShown) {
    ShowBox();
    DL_OpenStores();
    // The accumulated text ends with the store's name while that store is being worked on, so the
    // percentage appears beside it. Setting the text again with " done" removes the last
    // percentage.
    AppendBounded(text, u"\nDatalogger        ");
    SetBoxText(text);
    if (pcDataLogger) pcDataLogger->Reorganize(&CMaintenanceScreen::ReorgProgress);
    AppendBounded(text, u" done\nScreenshots     ");
    SetBoxText(text);
    if (pcScreenShots) pcScreenShots->Reorganize(&CMaintenanceScreen::ReorgProgress);
    AppendBounded(text, u" done");
    SetBoxText(text);
    DL_CloseStores();
    AppendBounded(text, u"\n\nReorg memory finished!");
    SetBoxText(text);
  } else {
    HideBox();
  }
  g_pReorgScreen = nullptr;
  reorgShown = !reorgShown;
  infoShown = false;
}
