/*
 * Works through the self test's slots in a fixed order and sums them up in one return code. The
 * slots' records are reset first; a check that fails then clears its slot's passed flag, and the
 * slots after it still run. Phase and percent are stored between the checks to show how far the
 * run has come.
 */
#include "common/global_parameters.h"
#include "platform/kernel/trace.h"
#include "platform/text/format.h"
#include "shell/post.h"
#include "shell/shell_state.h"

namespace {

// A slot's slice of the run's trace, named as the result table names it.
std::string SlotSlice(int slot) {
  return plat::WideToUtf8(POST_SlotName(slot));
}

}  // namespace

eReturnCode POST_Run() {
  for (int i = 0; i < kSELFTEST_SLOTS; ++i) {
    // Starting as passed keeps a skipped battery slot from counting as failed.
    g_abSelfTestPassed[i].store(true);
    g_abSelfTestRun[i].store(false);
    g_alSelfTestError[i].store(0);
    g_alSelfTestFailStep[i].store(0);
  }
  g_usSelfTestPhase.store(1);
  g_ulSelfTestPercent.store(10);

  {
    const plat::TraceSlice traced(SlotSlice(SLOT_OS));
    g_abSelfTestRun[SLOT_OS].store(true);
    plat::Format(g_awstrSelfTestComment[SLOT_OS], u"%s", plat::FieldView(g_wstrOSVersion));
  }
  {
    const plat::TraceSlice traced(SlotSlice(SLOT_MEMORY));
    g_abSelfTestRun[SLOT_MEMORY].store(true);
    g_awstrSelfTestComment[SLOT_MEMORY][0] = u'\0';
  }
  g_ulSelfTestPercent.store(20);

  {
    const plat::TraceSlice traced(SlotSlice(SLOT_HARDWARE));
    if (POST_CheckHardware() != RC_OK) g_abSelfTestPassed[SLOT_HARDWARE].store(false);
  }
  g_usSelfTestPhase.store(3);
  g_ulSelfTestPercent.store(60);

  {
    const plat::TraceSlice traced(SlotSlice(SLOT_DATALOGGER));
    if (POST_CheckDataLogger() != RC_OK) g_abSelfTestPassed[SLOT_DATALOGGER].store(false);
  }
  {
    const plat::TraceSlice traced(SlotSlice(SLOT_FLASH));
    if (POST_CheckFlash() != RC_OK) g_abSelfTestPassed[SLOT_FLASH].store(false);
  }
  // CheckStores stores the same phase 5 and 80 percent once its first two stores pass; repeating
  // them here covers a run that skipped the stores or failed early.
  g_usSelfTestPhase.store(5);
  g_ulSelfTestPercent.store(80);

  if (g_bMAIN_BATTERY_BUILD_IN) {
    const plat::TraceSlice traced(SlotSlice(SLOT_BATTERY));
    if (POST_CheckBattery() != RC_OK) g_abSelfTestPassed[SLOT_BATTERY].store(false);
  }

  if (POST_AllPassed()) return RC_OK;
  // With the stop flag off a failed slot still gives RC_OK; its passed flag stays false.
  return g_bSTOP_AT_SELFTEST_ERROR ? RC_DEVICE : RC_OK;
}
