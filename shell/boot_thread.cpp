// The boot thread's state machine.
#include "platform/kernel/clock.h"
#include "platform/kernel/trace.h"
#include "shell/boot.h"
#include "shell/launcher.h"
#include "shell/post.h"
#include "shell/screens/main_window.h"
#include "shell/shell_main.h"
#include "shell/shell_state.h"

namespace {

constexpr uint32_t kPassSleepMs = 10;
constexpr uint32_t kSelfTestPassedBonus = 60;  // lets the bar reach 100 % from 80

const sBOOT_STEPS kDefaultSteps = {POST_Run, BOOT_PublishResultsAndStart, WaitFirmwareEnd, BOOT_CleanUpStores,
                                   SHELL_CloseMainWindow};
sBOOT_STEPS g_sSteps = kDefaultSteps;

// Takes the go permission if the start screen gave it.
bool TakeGo() {
  return g_bBootGo.exchange(false);
}

}  // namespace

void BOOT_SetSteps(const sBOOT_STEPS* steps) {
  g_sSteps = steps ? *steps : kDefaultSteps;
}

void BOOT_StartThread() {
  g_bSelfTestAborted.store(false);
  g_bBootGo.store(false);
  g_lBootState.store(BOOT_RESET);
  if (g_bBootThreadCreated.exchange(true)) return;
  g_hBootThread = plat::Thread::Create(BOOT_ThreadProc, kBOOT_THREAD_PRIORITY, true);
  if (!g_hBootThread) return;
  g_hBootThread->SetPriority(kBOOT_THREAD_PRIORITY);
  g_hBootThread->Resume();
}

uint32_t BOOT_ThreadProc() {
  plat::NameThisThread("boot thread");
  // Only a firmware that this thread's own state 4 started is waited for; the
  // start screen's start decision in g_bFirmwareStarted is no process.
  bool firmwareStarted = false;
  for (;;) {
    int32_t state = g_lBootState.load();
    int32_t next = state;
    switch (state) {
      case BOOT_RESET:
        g_ulSelfTestPercent.store(0);
        g_ulSelfTestItemPercent.store(0);
        g_usSelfTestPhase.store(0);
        g_bFirmwareStarted.store(false);
        g_bStopRequested.store(false);
        firmwareStarted = false;
        next = BOOT_WAIT_SELFTEST;
        break;
      case BOOT_WAIT_SELFTEST:
        if (TakeGo())
          next = BOOT_SELFTEST;
        else
          plat::Sleep(kPassSleepMs);
        break;
      case BOOT_WAIT_FIRMWARE_START:
        if (TakeGo())
          next = BOOT_START_FIRMWARE;
        else
          plat::Sleep(kPassSleepMs);
        break;
      case BOOT_SELFTEST: {
        const eReturnCode rc = g_sSteps.selfTest();
        if (rc != RC_OK) {
          g_bSelfTestAborted.store(true);
        } else {
          g_ulSelfTestPercent.fetch_add(kSelfTestPassedBonus);
          g_usSelfTestPhase.store(5);
        }
        g_bBootGo.store(false);
        next = (rc != RC_OK || g_bStopRequested.load()) ? BOOT_FIRMWARE_PHASE : BOOT_WAIT_FIRMWARE_START;
        break;
      }
      case BOOT_START_FIRMWARE:
        firmwareStarted = g_eAppMode != APPMODE_DEBUG && g_sSteps.publishAndStart(true);
        g_bFirmwareStarted.store(firmwareStarted);
        next = BOOT_FIRMWARE_PHASE;
        break;
      case BOOT_FIRMWARE_PHASE:
        if (firmwareStarted) {
          next = g_sSteps.waitFirmwareEnd() ? BOOT_START_FIRMWARE : BOOT_AFTER_FIRMWARE;
        } else {
          // Waits for the start screen's Restart; a resume that came first
          // is remembered, so it cannot be lost. Still 5 afterwards: suspend again.
          plat::Thread::SuspendSelf();
        }
        break;
      case BOOT_AFTER_FIRMWARE:
        if (firmwareStarted) g_sSteps.cleanUpStores();
        next = BOOT_END;
        break;
      case BOOT_END:
        RequestPowerOff();
        g_sSteps.closeMainWindow();
        return kBOOT_THREAD_EXIT_CODE;
      default:
        next = BOOT_RESET;  // no such state: start over rather than spin
        break;
    }
    // The start screen may have reset the state (Restart) during this pass;
    // its write wins over the transition computed here.
    if (next != state) g_lBootState.compare_exchange_strong(state, next);
    plat::Sleep(kPassSleepMs);
  }
}
