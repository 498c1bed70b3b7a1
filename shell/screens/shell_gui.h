// The shell's interface: the main window's frame, its two softkey bars,
// status tables, help line, fonts and three screens, and the services
// through which the screens reach the shell. Everything here lives on the
// window's thread, except where a comment says otherwise.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/gui/windows/window.h"
#include "platform/text/text.h"
#include "toolkit/member_callback.h"
#include "toolkit/screen.h"

class CImage;
class CPanel;
class CTablePanel;
class CHelpLine;
class CSoftkeyBar;

constexpr int32_t kSCREEN_START = 80001;
constexpr int32_t kSCREEN_MAINTENANCE = 80002;
constexpr int32_t kSCREEN_SHUTDOWN = 80003;

constexpr uintptr_t kTIMER_CYCLIC = 325;
constexpr uintptr_t kTIMER_BUILD_GUI = 326;
constexpr uint32_t kCYCLIC_PERIOD_MS = 200;
constexpr uint32_t kCYCLIC_FIRST_MS = 50;
constexpr uint32_t kBUILD_GUI_DELAY_MS = 5;

constexpr int32_t kSOFTKEY_BAR_WIDTH = 86;   // the right bar
constexpr int32_t kSOFTKEY_BAR_HEIGHT = 44;  // the bottom bar
constexpr int32_t kSOFTKEY_COUNT = 12;       // 0-5 bottom bar, 6-11 right bar
constexpr int32_t kTOP_TABLE_HEIGHT = 40;
constexpr int32_t kBOTTOM_TABLE_HEIGHT = 60;
constexpr int32_t kHELP_LINE_HEIGHT = 22;

constexpr int32_t kKEY_SPACE = 12;
constexpr int32_t kKEY_ESCAPE = 14;
constexpr int32_t kKEY_DIGIT9 = 27;
constexpr int32_t kKEY_F20 = 32;

struct sSOFTKEY_DEF {
  plat::WString label;         // empty: blank button
  CImage* image = nullptr;     // shown instead of the label when set (not owned)
  plat::HFONT font = nullptr;  // none: the bar's font
  uint32_t reserved = 0;
  CMemberCallback* handler = nullptr;  // none: the key does nothing (owned by the screen)
};
using tSOFTKEY_DEFS = std::array<sSOFTKEY_DEF, kSOFTKEY_COUNT>;

// The services the screens use, filled by SHELL_BuildGui.
struct sSHELL_SERVICES {
  CScreen* (*selectScreen)(int32_t id) = nullptr;
  void (*showScreen)(CScreen* screen) = nullptr;
  void (*setSoftkeys)(tSOFTKEY_DEFS* definitions) = nullptr;
  int32_t (*softkeyWidth)() = nullptr;
  void (*stopCyclicUpdate)() = nullptr;
  void (*startCyclicUpdate)() = nullptr;
  void (*closeMainWindow)() = nullptr;
  void (*screenshot)() = nullptr;
};
extern sSHELL_SERVICES g_sShellServices;

// The shell's eight fonts (all Arial): 8.5 normal, 8.5 bold, 8.5 normal,
// 8 normal, 8 bold, 9 normal, 9 bold, 10 normal.
enum eShellFont : int {
  FONT_85 = 0,
  FONT_85_BOLD,
  FONT_85_B,
  FONT_8,
  FONT_8_BOLD,
  FONT_9,
  FONT_9_BOLD,
  FONT_10,
  FONT_COUNT
};
extern plat::HFONT g_ahShellFont[FONT_COUNT];

// The interface objects (none until SHELL_BuildGui).
struct sSHELL_GUI {
  CPanel* frame = nullptr;
  CTablePanel* topTable = nullptr;
  CTablePanel* bottomTable = nullptr;
  CHelpLine* helpLine = nullptr;
  CSoftkeyBar* rightBar = nullptr;
  CSoftkeyBar* bottomBar = nullptr;
  CScreen* screens[3] = {};  // start, maintenance, shutdown
  CScreen* current = nullptr;
  tSOFTKEY_DEFS* softkeys = nullptr;
  bool built = false;
};
extern sSHELL_GUI g_sShellGui;
// Cyclic updates stop after the current one (read by the cyclic tick).
extern std::atomic<bool> g_bCyclicStopped;

// The registered "UlmixShutdown" message (0 before the window exists).
extern uint32_t g_uShutdownMessage;

// The main window's pieces; SHELL_RunMainWindow (main_window.h) is
// SHELL_CreateMainWindow followed by SHELL_MessageLoop. Tests run them
// apart to pump messages step by step.
plat::HWND SHELL_CreateMainWindow(void* instance);
// Handles one message of the loop: keys are translated and handed to the
// screens, everything else is dispatched.
void SHELL_HandleLoopMessage(const plat::MSG& msg);
void SHELL_MessageLoop();
plat::LRESULT SHELL_MainWindowProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam,
                                   plat::LPARAM lParam);

void SHELL_BuildGui(plat::HWND parent);
void SHELL_DestroyGui();
CScreen* SHELL_SelectScreen(int32_t id);
void SHELL_ShowScreen(CScreen* screen);
void SHELL_SetSoftkeys(tSOFTKEY_DEFS* definitions);
int32_t SHELL_SoftkeyWidth();
void SHELL_StopCyclicUpdate();
void SHELL_StartCyclicUpdate();
void SHELL_DispatchKey(int32_t keyIndex);
void SHELL_SoftkeyClicked(const CSoftkeyBar* bar, int32_t buttonIndex);
void SHELL_CyclicTick();
