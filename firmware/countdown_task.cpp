#include "firmware/countdown_clock.h"
#include "firmware/syschecker.h"
#include "modules/rtdb.h"

void CountdownTask() {
  double elapsed = 0.0;
  if (!COUNTDOWN_TakeElapsed(&elapsed)) return;
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  double remaining = 0.0;
  tCOUNTDOWN_NOTIFY notify = nullptr;
  RTDB_LockSystemData();
  remaining = sys->rdCountdownRemaining - elapsed;
  if (remaining <= 0.0) {
    remaining = 0.0;
    COUNTDOWN_Stop();
  }
  sys->rdCountdownRemaining = remaining;
  notify = sys->pfnCountdownNotify;
  RTDB_UnlockSystemData();
  // Called outside the lock: the module's function may well take it itself.
  if (notify) notify(remaining);
}
