/*
 * Runs the checker thread: one lithium battery reading, the GPS start and a short delay, then the
 * task table until the stop flag is set. The loop's callbacks connect the table to the wake event
 * and to the flags in the presentation status. On leaving, GPS is stopped and the operating hours
 * are refreshed.
 */
#include "firmware/sensor_tasks.h"
#include "firmware/syschecker.h"
#include "hwdriver/battery.h"
#include "modules/gps.h"
#include "modules/rtdb.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/sync.h"
#include "platform/text/text.h"

namespace {

constexpr uint32_t kStartDelayMs = 1000;
constexpr uint32_t kGpsChipChars = 40;

void StartGps() {
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  const bool present = sys->bGpsPresent;
  RTDB_UnlockSystemData();
  if (!present) return;
  GPS_Start();
  char16_t chip[kGpsChipChars] = {};
  GPS_DetectChip(chip, kGpsChipChars);
  chip[kGpsChipChars - 1] = 0;
  RTDB_LockSystemData();
  plat::CopyBounded(sys->wstrGpsChip, kGpsChipChars, plat::FieldView(chip));
  RTDB_UnlockSystemData();
}

}  // namespace

uint32_t SYSCHECKER_MainProc(void* /*userData*/) {
  std::unique_ptr<plat::Event> wake = plat::Event::Create(SYSCHECKER_EVENT_NAME, false, false);

  float lithium = 0.0f;
  if (HWD_ReadLiBattery(&lithium) == RC_OK) {
    tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
    RTDB_LockSystemData();
    sys->sBattery.rfLiBatteryVoltage = lithium;
    RTDB_UnlockSystemData();
  }
  StartGps();
  plat::Sleep(kStartDelayMs);

  sPRESENTATION_STATUS* ps = RTDB_GetPresentationStatusPtr();
  sSYSCHECKER_LOOP loop;
  loop.waitTimedOut = [&wake](uint32_t timeoutMs) {
    if (!wake) {
      // Without its event the checker cannot be woken early, but it keeps
      // its tasks on time.
      plat::Sleep(timeoutMs);
      return true;
    }
    // A wake-up returns false, so the pass is not counted and checker time stands still; the next
    // pass can still pick up a new tick.
    return wake->Wait(timeoutMs) == plat::WaitResult::Timeout;
  };
  loop.stopRequested = [ps] { return ps->bCheckerStop.load(); };
  loop.paused = [ps] { return ps->bCheckerPause.load(); };
  SYSCHECKER_ServeTasks(&g_sSysChecker, loop);

  wake.reset();
  ps->bCheckerStop = false;
  GPS_Stop();
  GPS_LogGpsDeinit();
  // The table runs this only every 600000 ms of checker time, so the last call covers the time
  // since then.
  OperatingHoursTask();
  return 0;
}
