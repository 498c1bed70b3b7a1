// The GUI module: GUI_Init prepares the display, GUI_MainProc shows the
// firmware screen and serves its messages until the firmware quits.
#include <memory>

#include "common/global_parameters.h"
#include "modules/command_journal.h"
#include "modules/firmware_screen.h"
#include "modules/module_lifecycle.h"
#include "modules/module_threads.h"
#include "platform/gui/display.h"
#include "platform/gui/window.h"
#include "platform/kernel/clock.h"

namespace {

constexpr uint32_t kRefreshMs = 500;
plat::HINSTANCE g_instance = nullptr;  // written by GUI_Init before the thread exists

}  // namespace

eReturnCode GUI_Init(plat::HINSTANCE instance) {
  g_instance = instance;
  // The instrument's display, which the shell draws on too; a process
  // started without one draws into a headless frame of the display's size.
  if (!plat::IsDisplayOpen() && !plat::AttachInstrumentDisplay() &&
      !plat::OpenDisplay(g_nDISPLAY_WIDTH, g_nDISPLAY_HEIGHT, "headless")) {
    modules::Journal("GUI_Init: no display");
    return RC_DEVICE;
  }
  modules::Journal("GUI_Init (" + plat::DisplayBackendName() + ")");
  return RC_OK;
}

uint32_t GUI_MainProc(void*) {
  modules::ThreadStarted("GUI");
  std::unique_ptr<modules::FirmwareScreen> screen = modules::FirmwareScreen::Create(g_instance);
  if (!screen) modules::Journal("GUI: no window");
  uint32_t lastRefresh = plat::GetTickCount();
  while (!modules::WaitForEnd(0)) {
    plat::MSG msg;
    if (plat::WaitMessageFor(&msg, 50)) plat::DispatchMessage(&msg);
    if (screen && plat::GetTickCount() - lastRefresh >= kRefreshMs) {
      lastRefresh = plat::GetTickCount();
      screen->Refresh();
    }
  }
  if (screen) screen->Refresh();
  screen.reset();
  modules::ThreadEnded("GUI");
  return 0;
}
