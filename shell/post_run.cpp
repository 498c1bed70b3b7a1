/*
 * Runs the self test from a clean set of slots, publishing phase and percent between the checks. A
 * failed check only clears its slot's passed flag, so the later checks still run.
 */
#include "common/global_parameters.h"
#include "platform/text/format.h"
#include "shell/post.h"
#include "shell/shell_state.h"

eReturnCode POST_Run() {
  for (int i = 0; i < kSELFTEST_SLOTS; ++i) {
    // Passed until a check fails, so a battery check that is switched off does not spoil the
    // overall result.
    g_abSelfTestPassed[i].store(true);
    g_abSelfTestRun[i].store(false);
    g_alSelfTestError[i].store(0);
    g_alSelfTestFailStep[i].store(0);
  }
  g_usSelfTestPhase.store(1);
  g_ulSelfTestPercent.store(10);

  g_abSelfTestRun[SLOT_OS].store(true);
  plat::Format(g_awstrSelfTestComment[SLOT_OS], u"%s", plat::FieldView(g_wstrOSVersion));
  g_abSelfTestRun[SLOT_MEMORY].store(true);
  g_awstrSelfTestComment[SLOT_MEMORY][0] = u'\0';
  g_ulSelfTestPercent.store(20);

  if (POST_CheckHardware() != RC_OK) g_abSelfTestPassed[SLOT_HARDWARE].store(false);
  g_usSelfTestPhase.store(3);
  g_ulSelfTestPercent.store(60);

  if (POST_CheckDataLogger() != RC_OK) g_abSelfTestPassed[SLOT_DATALOGGER].store(false);
  if (POST_CheckFlash() != RC_OK) g_abSelfTestPassed[SLOT_FLASH].store(false);
  g_usSelfTestPhase.store(5);
  g_ulSelfTestPercent.store(80);

  if (g_bMAIN_BATTERY_BUILD_IN && POST_CheckBattery() != RC_OK) g_abSelfTestPassed[SLOT_BATTERY].store(false);

  if (POST_AllPassed()) return RC_OK;
  // With the stop option off, failures stay visible in the slots but the boot goes on.
  return g_bSTOP_AT_SELFTEST_ERROR ? RC_DEVICE : RC_OK;
}
