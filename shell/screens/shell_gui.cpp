// Building and tearing down the shell's interface: bars, tables, help line,
// fonts, the three screens and their colours.
#include "shell/screens/shell_gui.h"

#include <new>

#include "common/global_parameters.h"
#include "shell/launcher.h"
#include "shell/screens/main_window.h"
#include "shell/screens/maintenance_screen.h"
#include "shell/screens/shutdown_screen.h"
#include "shell/screens/start_screen.h"
#include "toolkit/colour_scheme.h"
#include "toolkit/help_line.h"
#include "toolkit/image_bridge/image.h"
#include "toolkit/image_bridge/screenshot.h"
#include "toolkit/scaled_font.h"
#include "toolkit/softkey_bar.h"
#include "toolkit/table_panel.h"

using namespace plat;

sSHELL_SERVICES g_sShellServices;
HFONT g_ahShellFont[FONT_COUNT] = {};
sSHELL_GUI g_sShellGui;
std::atomic<bool> g_bCyclicStopped{false};

namespace {

struct sFONT_DEF {
  float points;
  int32_t weight;
};
// Indexed by eShellFont, so the order must match it: FONT_8_BOLD is 4 and picks {8.0f, 700}.
constexpr sFONT_DEF kShellFonts[FONT_COUNT] = {{8.5f, 400}, {8.5f, 700}, {8.5f, 400}, {8.0f, 400},
                                               {8.0f, 700}, {9.0f, 400}, {9.0f, 700}, {10.0f, 400}};

// Forwards the bars' clicks ({bar, buttonIndex}) to the shell.
void ForwardClick(const sCALLBACK_ARGS& args, uint32_t) {
  // A sender that is not a softkey bar casts to null, which SHELL_SoftkeyClicked ignores.
  SHELL_SoftkeyClicked(dynamic_cast<const CSoftkeyBar*>(args.sender), args.index);
}

// Gives null when memory runs out, so the screens array may hold null entries and its users have
// to test for them.
template <class T>
T* CreateScreen(HWND parent) {
  T* screen = new (std::nothrow) T();
  if (screen) screen->Create(parent);
  return screen;
}

// Takes the pointer by reference so that it is null afterwards and a second teardown does not
// delete the object again.
template <class T>
void Delete(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

// Called from the window's one-shot build timer; does nothing when already built. Fonts are made
// before the controls that take them, and the services are filled before the screens are created,
// so a screen can use them from its creation on. Objects that could not be allocated stay null and
// are skipped. No screen is shown here: the first cyclic tick does that.
void SHELL_BuildGui(HWND parent) {
  sSHELL_GUI& gui = g_sShellGui;
  if (gui.built) return;
  gui.built = true;
  const int32_t W = g_nDISPLAY_WIDTH, H = g_nDISPLAY_HEIGHT;
  const int32_t areaWidth = W - kSOFTKEY_BAR_WIDTH;

  ImagingStartup();
  gui.topTable = new (std::nothrow) CTablePanel(0, 0, areaWidth, kTOP_TABLE_HEIGHT, 4, 2);
  // 104 is the bottom bar's 44 plus the table's 60; the help line's 126 adds its own 22, so it
  // sits directly above the table.
  gui.bottomTable = new (std::nothrow) CTablePanel(0, H - 104, areaWidth, kBOTTOM_TABLE_HEIGHT, 4, 3);
  gui.helpLine = new (std::nothrow) CHelpLine(0, H - 126, areaWidth, kHELP_LINE_HEIGHT);

  for (int i = 0; i < FONT_COUNT; ++i)
    g_ahShellFont[i] = CreateScaledFont(u"Arial", kShellFonts[i].points, kShellFonts[i].weight);

  g_sShellServices.selectScreen = SHELL_SelectScreen;
  g_sShellServices.showScreen = SHELL_ShowScreen;
  g_sShellServices.setSoftkeys = SHELL_SetSoftkeys;
  g_sShellServices.softkeyWidth = SHELL_SoftkeyWidth;
  g_sShellServices.stopCyclicUpdate = SHELL_StopCyclicUpdate;
  g_sShellServices.startCyclicUpdate = SHELL_StartCyclicUpdate;
  g_sShellServices.closeMainWindow = SHELL_CloseMainWindow;
  g_sShellServices.screenshot = TakeScreenshot;

  gui.rightBar = new (std::nothrow) CSoftkeyBar(areaWidth, 0, kSOFTKEY_BAR_WIDTH, H, 6, 1);
  gui.bottomBar =
      new (std::nothrow) CSoftkeyBar(0, H - kSOFTKEY_BAR_HEIGHT, areaWidth, kSOFTKEY_BAR_HEIGHT, 6, 3);

  for (CTablePanel* table : {gui.topTable, gui.bottomTable}) {
    if (!table) continue;
    table->SetFont(g_ahShellFont[FONT_8]);
    table->Create(parent);
    // The tables and the help line start hidden; SHELL_ShowScreen shows those the screen asks for.
    table->Hide();
  }
  if (gui.helpLine) {
    gui.helpLine->SetFont(g_ahShellFont[FONT_85]);
    gui.helpLine->Create(parent);
    gui.helpLine->Hide();
  }
  for (CSoftkeyBar* bar : {gui.rightBar, gui.bottomBar}) {
    if (!bar) continue;
    bar->SetFont(g_ahShellFont[FONT_85]);
    bar->SetListener(new (std::nothrow) CMemberCallback(ForwardClick), true);
    bar->Create(parent);
  }

  gui.screens[0] = CreateScreen<CStartScreen>(parent);
  gui.screens[1] = CreateScreen<CMaintenanceScreen>(parent);
  gui.screens[2] = CreateScreen<CShutdownScreen>(parent);

  for (CScreen* s : gui.screens)
    if (s) s->textsDirty = 1;
  const COLORREF text = GetSchemeColour(TEXT);
  for (CSoftkeyBar* bar : {gui.rightBar, gui.bottomBar}) {
    if (!bar) continue;
    bar->SetTextColour(text);
    bar->SetButtonColours(GetSchemeColour(SOFTKEY1), GetSchemeColour(SOFTKEY2), GetSchemeColour(SOFTKEY3),
                          GetSchemeColour(SOFTKEY4));
  }
  if (gui.topTable) {
    gui.topTable->SetTextColour(text);
    gui.topTable->SetBackgroundColour(GetSchemeColour(STATUSLINE_BG_DARK));
    gui.topTable->SetAlternateColour(GetSchemeColour(STATUSLINE_BG_LIGHT));
    gui.topTable->SetGridColour(GetSchemeColour(STATUSLINE_GRIDLINE));
  }
  if (gui.bottomTable) {
    gui.bottomTable->SetTextColour(text);
    gui.bottomTable->SetBackgroundColour(GetSchemeColour(STATUSLINE_BG_LIGHT));
    gui.bottomTable->SetAlternateColour(GetSchemeColour(STATUSLINE_BG_DARK));
    gui.bottomTable->SetGridColour(GetSchemeColour(STATUSLINE_GRIDLINE));
  }
  if (gui.helpLine) {
    gui.helpLine->SetTextColour(text);
    gui.helpLine->SetBackgroundColour(GetSchemeColour(HELPLINE_BG));
  }
  for (CScreen* s : gui.screens)
    if (s) s->coloursDirty = 1;
}

// Called from WM_DESTROY while the window handle is still stored, so the cyclic timer can be
// killed before the objects its tick uses go away. The current screen is closed while it still
// exists.
void SHELL_DestroyGui() {
  sSHELL_GUI& gui = g_sShellGui;
  if (HWND main = g_hShellMainWindow.load()) KillTimer(main, kTIMER_CYCLIC);
  if (gui.current) gui.current->Close(0, 0);
  gui.current = nullptr;
  // The softkey table lives inside a screen object, so the pointer to it is dropped before the
  // screens are deleted.
  gui.softkeys = nullptr;
  for (CScreen*& s : gui.screens) Delete(s);
  Delete(gui.topTable);
  Delete(gui.bottomTable);
  Delete(gui.helpLine);
  Delete(gui.rightBar);
  Delete(gui.bottomBar);
  // The frame is made with the window, not by SHELL_BuildGui, but it is deleted here, after the
  // controls and screens created on it.
  Delete(gui.frame);
  // The fonts go after the controls that were given them, so no control is left holding a deleted
  // font.
  for (HFONT& f : g_ahShellFont) {
    if (f) DeleteObject(f);
    f = nullptr;
  }
  FreeColourScheme();
  ImagingShutdown();
  // Back to the state before SHELL_BuildGui: the service pointers are null again, and clearing
  // built lets the interface be built anew.
  g_sShellServices = sSHELL_SERVICES{};
  gui.built = false;
  g_bCyclicStopped.store(false);
}
