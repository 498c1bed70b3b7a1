// Which screen is shown and where, the softkeys it puts on the bars, and
// how keys, touched softkeys and the cyclic timer reach it.
#include "common/global_parameters.h"
#include "platform/gui/display/display.h"
#include "shell/launcher.h"
#include "shell/screens/shell_gui.h"
#include "toolkit/help_line.h"
#include "toolkit/key_translation.h"
#include "toolkit/softkey_bar.h"
#include "toolkit/table_panel.h"

using namespace plat;

CScreen* SHELL_SelectScreen(int32_t id) {
  for (CScreen* s : g_sShellGui.screens)
    if (s && s->GetScreenId() == id) return s;
  // An unknown id, or the id of a screen that could not be created, falls back to the shutdown
  // screen, which may itself be null.
  return g_sShellGui.screens[2];
}

// Closes and hides the old screen, then fits the new one between the bars, tables and help line.
// On a 640 by 480 display with both tables and the help line it gets width 554, top 40 and height
// 480 - 44 - 40 - 60 - 22 = 314; the help line follows at 354, the bottom table at 376 and the
// bottom bar at 436. A null screen leaves nothing current, and the next SHELL_CyclicTick then
// brings up the start screen.
void SHELL_ShowScreen(CScreen* screen) {
  sSHELL_GUI& gui = g_sShellGui;
  const int32_t W = g_nDISPLAY_WIDTH, H = g_nDISPLAY_HEIGHT;
  if (gui.current) {
    gui.current->Close(0, 0);
    gui.current->Hide();
  }
  if (!screen) {
    gui.current = nullptr;
    return;
  }
  CScreen* s = screen;
  while (CScreen* inner = s->GetSubScreen()) s = inner;
  // Told to the instrument's display, so the power switch can report which
  // screens the user saw.
  switch (s->GetScreenId()) {
    case kSCREEN_START:
      plat::NoteScreenShown(u"start screen");
      break;
    case kSCREEN_MAINTENANCE:
      plat::NoteScreenShown(u"maintenance screen");
      break;
    case kSCREEN_SHUTDOWN:
      plat::NoteScreenShown(u"shutdown screen");
      break;
    default:
      break;
  }

  if (gui.helpLine) gui.helpLine->Hide();
  int32_t width = W - kSOFTKEY_BAR_WIDTH;
  int32_t y = 0;
  int32_t height = H - kSOFTKEY_BAR_HEIGHT;
  if (gui.bottomBar) {
    gui.bottomBar->SetPosition(0, H - kSOFTKEY_BAR_HEIGHT);
    gui.bottomBar->Show();
  }
  if (gui.rightBar) {
    gui.rightBar->SetPosition(W - kSOFTKEY_BAR_WIDTH, 0);
    gui.rightBar->Show();
  }
  if (gui.topTable) {
    if (s->showTopTable) {
      gui.topTable->SetSize(width, kTOP_TABLE_HEIGHT);
      gui.topTable->Show();
      y = kTOP_TABLE_HEIGHT;
      height -= kTOP_TABLE_HEIGHT;
    } else {
      gui.topTable->Hide();
    }
  }
  if (gui.bottomTable) {
    if (s->showBottomTable) {
      gui.bottomTable->SetBounds(width, kBOTTOM_TABLE_HEIGHT, 0, H - 104);
      gui.bottomTable->Show();
      height -= kBOTTOM_TABLE_HEIGHT;
    } else {
      gui.bottomTable->Hide();
    }
  }
  if (s->showHelpLine) height -= kHELP_LINE_HEIGHT;
  s->SetBounds(width, height, 0, y);
  s->Activate();
  s->Show();
  if (s->showHelpLine && gui.helpLine) {
    const bool bottomShown = gui.bottomTable && gui.bottomTable->IsVisible();
    gui.helpLine->SetBounds(width, kHELP_LINE_HEIGHT, 0, H - 66 - (bottomShown ? kBOTTOM_TABLE_HEIGHT : 0));
    gui.helpLine->Show();
  }
  // The innermost sub-screen becomes current, so keys and cyclic updates go to it and not to the
  // screen passed in.
  gui.current = s;
}

// The table is kept by pointer, so it must stay alive while it is set: SHELL_DispatchKey looks up
// handlers in it later. Null turns the softkeys off but leaves the bars' last labels.
void SHELL_SetSoftkeys(tSOFTKEY_DEFS* definitions) {
  g_sShellGui.softkeys = definitions;
  if (!definitions) return;
  for (int32_t i = 0; i < kSOFTKEY_COUNT; ++i) {
    CSoftkeyBar* bar = i < 6 ? g_sShellGui.bottomBar : g_sShellGui.rightBar;
    if (!bar) continue;
    const int32_t button = i < 6 ? i : i - 6;
    const sSOFTKEY_DEF& d = (*definitions)[size_t(i)];
    if (d.image) {
      bar->SetButtonImage(button, d.image);
    } else {
      bar->SetButtonFont(button, d.font);
      bar->SetButtonText(button, d.label);
    }
  }
}

int32_t SHELL_SoftkeyWidth() {
  return (g_nDISPLAY_WIDTH - kSOFTKEY_BAR_WIDTH) / 6;
}

// Leaves a pending timer alone: it still fires and runs one update, after which SHELL_CyclicTick
// does not set it again.
void SHELL_StopCyclicUpdate() {
  g_bCyclicStopped.store(true);
}

void SHELL_StartCyclicUpdate() {
  g_bCyclicStopped.store(false);
  if (HWND main = g_hShellMainWindow.load()) SetTimer(main, kTIMER_CYCLIC, kCYCLIC_PERIOD_MS, nullptr);
}

void SHELL_DispatchKey(int32_t keyIndex) {
  CScreen* current = g_sShellGui.current;
  if (keyIndex == KEY_NONE) return;
  // Tested before the ranges below, so with the option on digit 9 (27) does not reach OnKey,
  // although it lies within 12 to 32.
  if (g_bSAVE_SCREEN_SHOT_ON_9 && keyIndex == kKEY_DIGIT9) {
    if (g_sShellServices.screenshot) g_sShellServices.screenshot();
    return;
  }
  if (keyIndex >= 0 && keyIndex <= KEY_SOFTKEY_LAST) {
    tSOFTKEY_DEFS* defs = g_sShellGui.softkeys;
    if (defs && (*defs)[size_t(keyIndex)].handler)
      (*defs)[size_t(keyIndex)].handler->Invoke({nullptr, keyIndex}, 0);
    return;
  }
  if (keyIndex >= 12 && keyIndex <= kKEY_F20 && current) current->OnKey(keyIndex);
}

void SHELL_SoftkeyClicked(const CSoftkeyBar* bar, int32_t buttonIndex) {
  if (!bar || buttonIndex < 0 || buttonIndex >= 6) return;
  // The right bar's buttons follow the bottom bar's six, so its button 2 is key 8.
  SHELL_DispatchKey(bar == g_sShellGui.rightBar ? buttonIndex + 6 : buttonIndex);
}

void SHELL_CyclicTick() {
  const HWND main = g_hShellMainWindow.load();
  if (!g_sShellGui.current) {
    SHELL_ShowScreen(SHELL_SelectScreen(kSCREEN_START));
    return;
  }
  // The timer rests during the update and is set again afterwards, so the 200 ms count from the
  // end of an update, however long it took.
  KillTimer(main, kTIMER_CYCLIC);
  g_sShellGui.current->OnCyclicUpdate();
  if (!g_bCyclicStopped.load()) SetTimer(main, kTIMER_CYCLIC, kCYCLIC_PERIOD_MS, nullptr);
}
