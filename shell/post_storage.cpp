// Slots 3 and 4 of the self test: the data-logger stores and the flash.
#include <algorithm>

#include "common/global_parameters.h"
#include "datalogger/functionality.h"
#include "datalogger/stores.h"
#include "platform/text/format.h"
#include "shell/post.h"
#include "shell/post_console.h"

namespace {

// A store whose TOC cannot be trusted is rebuilt only when the test may stop
// on errors (the user then sees the reorganisation); otherwise it fails.
eReturnCode CheckStore(CStoreData* store, int32_t step) {
  if (!store || !store->CheckToc()) return RC_OK;
  if (!g_bSTOP_AT_SELFTEST_ERROR) return POST_Fail(SLOT_DATALOGGER, RC_NEEDS_REORG, step);
  if (const eReturnCode rc = store->Reorganize(POST_ReorgProgress); rc != RC_OK)
    return POST_Fail(SLOT_DATALOGGER, rc, step);
  return RC_OK;
}

eReturnCode CheckStores() {
  g_abSelfTestRun[SLOT_DATALOGGER].store(true);
  g_ulSelfTestItemPercent.store(0);
  g_usSelfTestPhase.store(3);
  if (const eReturnCode rc = CheckStore(pcScreenShots, STEP_REORG_SCREENS); rc != RC_OK) return rc;
  g_ulSelfTestItemPercent.store(0);
  g_usSelfTestPhase.store(4);
  g_ulSelfTestPercent.store(70);
  if (const eReturnCode rc = CheckStore(pcDataLogger, STEP_REORG_DATA); rc != RC_OK) return rc;
  g_ulSelfTestItemPercent.store(0);
  g_usSelfTestPhase.store(5);
  g_ulSelfTestPercent.store(80);
  if (g_bAUDIO_DEMODULATION) return CheckStore(pcDemodWave, STEP_REORG_DEMODWAVE);
  return RC_OK;
}

}  // namespace

eReturnCode POST_CheckDataLogger() {
  g_awstrSelfTestComment[SLOT_DATALOGGER][0] = u'\0';
  CPostConsoleStep step;
  step.Begin(u"\n\r   DL Test          ");
  if (const eReturnCode rc = DL_OpenStores(); rc != RC_OK) return POST_Fail(SLOT_DATALOGGER, rc, STEP_INIT);
  if (g_abFctnalityAvailable[kFctDataLoggerActivated]) {
    if (const eReturnCode rc = CheckStores(); rc != RC_OK) {
      // The stores are closed on this path too: left open, their stale TOCs
      // would be saved over the firmware's at the next open.
      DL_CloseStores();
      return rc;
    }
  }
  if (const eReturnCode rc = DL_CloseStores(); rc != RC_OK)
    return POST_Fail(SLOT_DATALOGGER, rc, STEP_RELEASE);
  step.Ok();
  return RC_OK;
}

eReturnCode POST_CheckFlash() {
  g_abSelfTestRun[SLOT_FLASH].store(true);
  if (const eReturnCode rc = DL_CheckStorage(); rc != RC_OK)
    return POST_Fail(SLOT_FLASH, rc, STEP_FLASH_NOT_FOUND);
  uint64_t available = 0, capacity = 0;
  eReturnCode rc = DL_OpenStores();
  if (rc == RC_OK) rc = DL_GetMemoryTotals(&available, &capacity);
  if (rc != RC_OK) {
    DL_CloseStores();
    return POST_Fail(SLOT_FLASH, rc, STEP_GET_MEMORY_STATE);
  }
  // A volume that reports no capacity has nothing free (and no division by 0).
  // The stores' own counts can exceed what their files take (a rebuild
  // counts a series index at its full size, the writer at the size of its
  // compressed file), so free plus in use may pass the capacity: never more
  // than all of it is free.
  const uint32_t percent =
      capacity == 0 ? 0u
                    : static_cast<uint32_t>(std::min(
                          100.0, static_cast<double>(available) / static_cast<double>(capacity) * 100.0));
  rc = DL_CloseStores();
  plat::Format(g_awstrSelfTestComment[SLOT_FLASH], u"Free: %ld %%", percent);
  return rc;
}
