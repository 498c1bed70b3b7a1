// Tidying the file stores after the firmware: deleting the records the
// firmware marked for deletion, when the battery can afford it.
#include "common/global_parameters.h"
#include "datalogger/stores.h"
#include "hwdriver/battery.h"
#include "platform/kernel/clock.h"
#include "shell/boot.h"
#include "shell/post.h"

namespace {

constexpr uint16_t kMinCleanupCapacityPercent = 30;  // must be above this on battery
constexpr uint32_t kLastLineHoldMs = 400;            // the shutdown screen's last line stays readable

void NoteProgress(int32_t store, uint32_t percent, uint32_t remaining) {
  g_lCleanupStore.store(store);
  g_ulSelfTestItemPercent.store(percent);
  g_lCleanupCount.store(static_cast<int32_t>(remaining));
}

// Purges one store; false when the purge failed. A store that had work
// (its callback ran) keeps its last line on screen for a moment.
bool Purge(CStoreData* store, const CStoreData::PurgeProgress& progress, int32_t number) {
  if (!store || store->PurgeMarked(progress) != RC_OK) return false;
  if (g_lCleanupStore.load() == number) plat::Sleep(kLastLineHoldMs);
  return true;
}

}  // namespace

void BOOT_CleanupProgress1(uint32_t percent, uint32_t remaining) {
  NoteProgress(1, percent, remaining);
}
void BOOT_CleanupProgress2(uint32_t percent, uint32_t remaining) {
  NoteProgress(2, percent, remaining);
}
void BOOT_CleanupProgress3(uint32_t percent, uint32_t remaining) {
  NoteProgress(3, percent, remaining);
}

void BOOT_CleanUpStores() {
  if (!IsPowerLine()) {
    float volts = 0.0f, temperature = 0.0f;
    uint16_t capacity = 0;
    if (GetBatteryMeasurement(&volts, &temperature, &capacity) != RC_OK ||
        capacity <= kMinCleanupCapacityPercent)
      return;
  }
  if (DL_OpenStores() != RC_OK) return;
  // A failing store ends the tidying, but the stores are closed all the same,
  // so that what was purged is saved with its TOC.
  bool ok = Purge(pcScreenShots, BOOT_CleanupProgress1, 1);
  if (ok) {
    g_ulSelfTestItemPercent.store(0);
    ok = Purge(pcDataLogger, BOOT_CleanupProgress2, 2);
  }
  if (ok && g_bAUDIO_DEMODULATION) {
    g_ulSelfTestItemPercent.store(0);
    Purge(pcDemodWave, BOOT_CleanupProgress3, 3);
  }
  DL_CloseStores();
}
