// The GUI module: GUI_Init prepares the display, GUI_MainProc shows the
// firmware screen and serves its messages until the firmware quits.
#include <memory>

#include "common/global_parameters.h"
#include "modules/command_journal.h"
#include "modules/firmware_screen.h"
#include "modules/module_lifecycle.h"
#include "modules/module_threads.h"
#include "platform/gui/display/display.h"
#include "platform/gui/windows/window.h"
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
  if (screen) modules::SetScreenWindow(screen->Window());
  uint32_t lastRefresh = plat::GetTickCount();
  // Messages, the refresh period and the end request (which posts to the
  // window) all end the wait, so the loop never polls.
  while (!modules::WaitForEnd(0)) {
    const uint32_t since = plat::GetTickCount() - lastRefresh;
    plat::MSG msg;
    if (!screen) {
      modules::WaitForEnd(kRefreshMs);
    } else if (plat::WaitMessageFor(&msg, since >= kRefreshMs ? 0 : kRefreshMs - since)) {
      plat::DispatchMessage(&msg);
    }
    if (screen && plat::GetTickCount() - lastRefresh >= kRefreshMs) {
      lastRefresh = plat::GetTickCount();
      screen->Refresh();
    }
  }
  modules::SetScreenWindow(0);
  if (screen) screen->Refresh();
  screen.reset();
  modules::ThreadEnded("GUI");
  return 0;
}
