#include "common/global_parameters.h"
#include "firmware/battery_supervision.h"
#include "hwdriver/battery.h"
#include "hwdriver/ds1631.h"
#include "hwdriver/i2c.h"
#include "modules/hwd_module.h"
#include "modules/rtdb.h"
#include "modules/rtdb_commands.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/trace.h"

namespace {

bool g_bLastPowerLine = false;  // what the power-line task saw last (checker thread)

void CopyOut(sBATTERY_STATE* state, sBATTERY_LIMITS* limits) {
  const tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  *state = sys->sBattery;
  if (limits) *limits = sys->sBatteryLimits;
  RTDB_UnlockSystemData();
}

// Copies the evaluated record back. Inhibit and countdown stop belong to the
// modules, which may set them while the evaluation runs on the copy; writing
// the copy's stale values over them would lose that. The countdown stop is
// written only where the supervision itself ends a countdown.
void CopyBack(const sBATTERY_STATE& state, bool writeCountdownStop = false) {
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  const bool inhibit = sys->sBattery.bInhibit;
  const bool countdownStop = sys->sBattery.bCountdownStop;
  sys->sBattery = state;
  sys->sBattery.bInhibit = inhibit;
  if (!writeCountdownStop) sys->sBattery.bCountdownStop = countdownStop;
  RTDB_UnlockSystemData();
}

bool CountdownStopRequested() {
  const tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  const bool stop = sys->sBattery.bCountdownStop;
  RTDB_UnlockSystemData();
  return stop;
}

void StoreMainboardTemperature() {
  float t = 0.0f;
  if (DS1631_TempGet(sMainboardTemp.device, &t) != RC_OK) return;
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  sys->sBattery.rfTemperature = t;
  RTDB_UnlockSystemData();
}

// Ends the recording that runs, the first one that applies.
void StopRecording() {
  const sPRESENTATION_STATUS* ps = RTDB_GetPresentationStatusPtr();
  if (ps->bMeasRoutineRunning.load())
    RTDBSend_MeasRoutineExit_Cmd();
  else if (ps->bCSRunning.load())
    RTDBSend_CSStop_Cmd();
  else if (ps->bTCSRunning.load())
    RTDBSend_TCSStop_Cmd();
}

// The shutdown countdown: one check a second for the grace time; the charger
// or a voltage back above the critical one (without a warning) recovers,
// otherwise the modules are asked to quit.
void RunShutdownCountdown(sBATTERY_STATE* state, const sBATTERY_LIMITS& limits) {
  plat::Sleep(BATTERY_COUNTDOWN_PAUSE_MS);
  const uint32_t grace = state->bBelowCritical ? BATTERY_GRACE_CRITICAL_S : BATTERY_GRACE_WARNING_S;
  state->bCountdown = true;
  state->ulCountdownSince = plat::GetTickCount();
  state->ulCountdownSeconds = grace + 1;  // checks 0..grace, each after a second
  {
    tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
    RTDB_LockSystemData();
    sys->sBattery.bCountdown = true;
    sys->sBattery.ulCountdownSince = state->ulCountdownSince;
    sys->sBattery.ulCountdownSeconds = state->ulCountdownSeconds;
    RTDB_UnlockSystemData();
  }
  for (uint32_t i = 0; i <= grace && !CountdownStopRequested(); ++i) {
    plat::Sleep(1000);
    const bool wasBelow = state->bBelowCritical;
    state->bPowerLine = IsPowerLine();
    EvaluateBattery(&limits, state, false);
    const bool recovered = state->bPowerLine || (wasBelow && !state->bBelowCritical && !state->bWarning);
    if (recovered) {
      state->bRequest = false;
      state->bCountdown = false;
      state->bCountdownStop = false;
      ResetAvgGradient(limits.ulAveraging);
      CopyBack(*state, true);
      return;
    }
  }
  if (state->bRequest && !CountdownStopRequested()) RTDBSend_QuitCmd();
}

}  // namespace

void BATTERY_ResetSupervision() {
  g_bLastPowerLine = false;
}

void ResetBatteryEvaluation() {
  if (!g_bMAIN_BATTERY_BUILD_IN) {
    StoreMainboardTemperature();
    return;
  }
  sBATTERY_STATE state{};
  sBATTERY_LIMITS limits{};
  CopyOut(&state, &limits);
  EvaluateBattery(&limits, &state, true);
  CopyBack(state);
}

void BatteryTask() {
  const plat::TraceSlice traced("battery task");
  if (!g_bMAIN_BATTERY_BUILD_IN) {
    StoreMainboardTemperature();
    return;
  }
  sBATTERY_STATE state{};
  sBATTERY_LIMITS limits{};
  CopyOut(&state, &limits);
  if (state.bPowerLine) {
    EvaluateBattery(&limits, &state, true);
  } else {
    EvaluateBattery(&limits, &state, false);
    state.bRequest = state.bWarning || state.bShutdownDue;
  }
  CopyBack(state);
  if (state.bInhibit) return;
  if (!state.bRequest) return;
  StopRecording();
  RunShutdownCountdown(&state, limits);
}

void PowerLineTask() {
  const bool powerLine = IsPowerLine();
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  sys->sBattery.bPowerLine = powerLine;
  const uint32_t averaging = sys->sBatteryLimits.ulAveraging;
  RTDB_UnlockSystemData();
  if (powerLine != g_bLastPowerLine) {
    ResetAvgGradient(averaging);
    ResetBatteryEvaluation();
  }
  g_bLastPowerLine = powerLine;
}
