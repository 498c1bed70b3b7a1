/*
 * Prepares the system checker before its thread starts. SYSCHECKER_Init clears the old state,
 * detects GPS and compass, and builds the task table from what was found and from the global
 * flags. It then runs some of the tasks once directly, so that first readings exist before any
 * period has elapsed. Later, only the antenna-handle entry changes, through the index remembered
 * here.
 */
#include "common/device_type.h"
#include "common/global_parameters.h"
#include "datalogger/functionality.h"
#include "firmware/battery_supervision.h"
#include "firmware/countdown_clock.h"
#include "firmware/sensor_tasks.h"
#include "firmware/syschecker.h"
#include "modules/rtdb.h"

sSYSCHECKER_STATE g_sSysChecker;

namespace {

// Index of the antenna-handle entry, -1 when the table has none. Written by
// SYSCHECKER_Init before the checker thread exists.
int g_iAntennaHandleEntry = -1;

void ClearBatteryFlags(sBATTERY_STATE* b) {
  b->bWarning = false;
  b->bBelowCritical = false;
  b->ulSecondsBelow = 0;
  b->ulBelowSince = 0;
  b->bShutdownDue = false;
  b->bInhibit = false;
  b->bRequest = false;
  b->bCountdown = false;
  b->bCountdownStop = false;
  b->bLowBattery = false;
}

bool AllAccessoriesDisabled() {
  return g_bCABLE_DISABLE && g_bANTENNA_DISABLE && g_bEXT_DEVICE_DISABLE && g_bACTIVE_ANTENNA_HANDLE_DISABLE;
}

// With every condition met this adds nine entries, exactly SYSCHECKER_MAX_TASKS. The results of
// SYSCHECKER_AddTask are not looked at, so a tenth entry needs a larger table or it would be
// dropped silently.
void BuildTaskTable(bool compassFound, bool gpsFound) {
  sSYSCHECKER_STATE* s = &g_sSysChecker;
  g_iAntennaHandleEntry = -1;
  if (!g_bACTIVE_ANTENNA_HANDLE_DISABLE) {
    // Taken before the call, because SYSCHECKER_AddTask appends at taskCount. The entry starts
    // empty and runs nothing until it is activated.
    g_iAntennaHandleEntry = static_cast<int>(s->taskCount);
    SYSCHECKER_AddTask(s, 100, {});
  }
  SYSCHECKER_AddTask(s, 1000, {CountdownTask});
  if (!AllAccessoriesDisabled()) SYSCHECKER_AddTask(s, 1000, {AccessoryDetectionTask});
  // One function runs per period, so the three slots take 15000 ms of checker time and the data
  // logger store gets two turns out of three.
  if (g_abFctnalityAvailable[kFctDataLoggerActivated] && !g_bDELETE_ALL_FILES_DATALOGGER)
    SYSCHECKER_AddTask(s, 5000, {DataLoggerCleanupTask, DemodWaveCleanupTask, DataLoggerCleanupTask});
  if (g_bMAIN_BATTERY_BUILD_IN) SYSCHECKER_AddTask(s, 1000, {PowerLineTask});
  if (g_eDeviceType == DEVICE_TOV && compassFound) SYSCHECKER_AddTask(s, 1000, {CompassTask});
  if (g_eDeviceType != DEVICE_QTA && gpsFound) SYSCHECKER_AddTask(s, 1000, {GpsTask});
  // The two functions alternate, so each runs every 5000 ms of checker time.
  if (g_bMAIN_BATTERY_BUILD_IN) SYSCHECKER_AddTask(s, 2500, {BatteryTask, RFTemperatureTask});
  SYSCHECKER_AddTask(s, 600000, {OperatingHoursTask});
}

}  // namespace

void SYSCHECKER_RequestTick(uint32_t tickMs) {
  g_sSysChecker.tickRequest = tickMs;
}

void SYSCHECKER_SetAntennaHandleTaskActive(bool active) {
  if (g_iAntennaHandleEntry < 0) return;
  sSYSCHECKER_TASK* entry = &g_sSysChecker.tasks[g_iAntennaHandleEntry];
  if (active)
    SYSCHECKER_SetTaskFunctions(entry, {AntennaHandleTask});
  else
    SYSCHECKER_SetTaskFunctions(entry, {});
}

void SYSCHECKER_Init() {
  SYSCHECKER_ResetState(&g_sSysChecker);
  BATTERY_ResetSupervision();
  COUNTDOWN_Stop();

  // Both detections must precede BuildTaskTable, which leaves out the tasks of hardware that was
  // not found.
  InitGps();
  DetectCompass();

  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  ClearBatteryFlags(&sys->sBattery);
  sys->pfnCountdownStartTicks = COUNTDOWN_StartTicks;
  sys->pfnCountdownStartCounter = COUNTDOWN_StartCounter;
  const bool compassFound = sys->bCompassPresent;
  const bool gpsFound = sys->bGpsPresent;
  RTDB_UnlockSystemData();

  BuildTaskTable(compassFound, gpsFound);

  OperatingHoursTask();
  PowerLineTask();
  RFTemperatureTask();
  LoadBatteryFile();
  // Kept after BuildTaskTable, since SYSCHECKER_SetAntennaHandleTaskActive has no effect until the
  // entry's index is known.
  if (!g_bACTIVE_ANTENNA_HANDLE_DISABLE) {
    CheckActiveAntennaHandleChecksum();
    DetectDirAntennaHandle(true);
  }
}
