// FirmwareMain's entry: brings up the libraries, the hardware and the
// modules, runs the module threads beside the system checker until all have
// returned, releases the modules and switches the instrument off when the
// configuration asks for it.
#pragma once

#include <cstdint>

#include "firmware/task_threads.h"

// The program's entry; the command line is not read. Returns 0.
int FirmwareEntry(void* instance);
// Same, with the thread creation replaceable (tests refuse a thread).
int FirmwareEntry(void* instance, const MODULE_THREAD_CREATOR& createThread);

// The run-time library's handler for invalid parameters: logs the fact and
// returns, so that the failing call reports its error to its caller.
void InvalidParameterHandler(const char16_t* expression, const char16_t* function, const char16_t* file,
                             uint32_t line, uintptr_t reserved);

// Priority of the main thread while it waits for the others.
constexpr int FIRMWARE_MAIN_THREAD_PRIORITY = 252;
// Blink pattern of an active error entry at start.
constexpr uint32_t FIRMWARE_ERROR_BLINK_REPEATS = 3;
constexpr uint32_t FIRMWARE_ERROR_BLINK_PAUSE_MS = 3000;
constexpr uint32_t FIRMWARE_ERROR_BLINK_HALF_PERIOD_MS = 300;

// The thread table of this configuration (GUI left out with g_bNO_GUI).
void FIRMWARE_GetThreadTable(sMODULE_THREAD (&table)[MODULE_THREAD_COUNT]);
