// The system checker: FirmwareMain's supervision thread and its table of
// periodic tasks (battery and power line, temperatures, compass, GPS,
// accessories, store clean-up, operating hours, the modules' countdown).
#pragma once

#include <cstdint>

#include "firmware/syschecker_table.h"

// The checker's table and tick (one per process).
extern sSYSCHECKER_STATE g_sSysChecker;

// Builds the table from the global parameters, the device type and the
// hardware found, and takes the first readings. Called before the threads
// exist.
void SYSCHECKER_Init();
// Thread procedure: serves the table until the presentation status's
// checker-stop flag is set. Returns 0.
uint32_t SYSCHECKER_MainProc(void* userData);

// Asks for another tick from the start of the next pass (checker thread and
// SYSCHECKER_Init only).
void SYSCHECKER_RequestTick(uint32_t tickMs);
// Fills (true) or empties (false) the antenna-handle entry's rotation; no
// effect when the table has no such entry.
void SYSCHECKER_SetAntennaHandleTaskActive(bool active);
// The name of the event that wakes the checker early without running tasks.
constexpr const char16_t* SYSCHECKER_EVENT_NAME = u"SYSCHECKEREVENT";

// Countdown task: lowers the system data's countdown remaining value by the
// time since its previous run and tells the notify function.
void CountdownTask();
