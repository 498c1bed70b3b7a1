// The text-console boot: the windowed boot's work in a straight line on the
// main thread, with its progress on the debug console.
#include "platform/kernel/clock.h"
#include "shell/boot.h"
#include "shell/console_output.h"
#include "shell/launcher.h"
#include "shell/post.h"
#include "shell/shell_main.h"
#include "shell/shell_state.h"

namespace {
constexpr uint32_t kDebugModeHoldMs = 5000;
}

void CONSOLE_Boot() {
  CONSOLE_Write(u"\n\r\n\r\n\r  QTA Command Shell");
  CONSOLE_Write(u"\n\r\n\r  Starting PowerOnSelfTest   ");
  const uint32_t start = plat::GetTickCount();
  const eReturnCode rc = POST_Run();
  const uint32_t duration = plat::GetTickCount() - start;
  CONSOLE_Printf(u"\n\r  PowerOnSelfTest   ready  (duration = %ld ms)", duration);
  CONSOLE_Printf(u"   (ReturnCode = %ld)", static_cast<int32_t>(rc));

  for (bool firstPass = true;; firstPass = false) {
    // Table and records are rebuilt before every start; the table is shown once.
    const bool started = BOOT_PublishResultsAndStart(firstPass);
    g_bFirmwareStarted.store(started);
    CONSOLE_Write(u"\n\r\n\r  Starting Firmware  ");
    if (!started && g_eAppMode == APPMODE_DEBUG) {
      CONSOLE_Write(u"\n\r\n\r  Firmware not started (Debug Mode)");
      plat::Sleep(kDebugModeHoldMs);
      return;
    }
    CONSOLE_Write(u"ok");
    if (!WaitFirmwareEnd()) break;
  }
  BOOT_CleanUpStores();
  RequestPowerOff();
}
