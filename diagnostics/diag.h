// The DIAG interface: sets up and hands out the system-wide logs. Both
// programs call DIAG_Init once at start with the root path (ending in a
// backslash) and the log directory name (g_wstrDL_LogFiles_DIRNAME), write
// from any thread, and call DIAG_DeInit last.
#pragma once

#include <cstdint>

#include "diagnostics/log.h"

extern const char16_t DIAG_wstrVersion[];  // "V0.0.1"

// Later calls change nothing. Creates the log directory; when it is not
// available the trace log writes to the debug output and there is no
// service log.
void DIAG_Init(const char16_t* rootPath, const char16_t* logDirName);
// root path + log directory + "\" + fileName; false (out unchanged) when the
// log directory is not available.
bool DIAG_GetLogPathFile(char16_t* out, int32_t size, const char16_t* fileName);
// A new log (owned by the caller) in the log directory, or pGlobalDebugLog
// (not to be deleted) when the directory is not available.
CLog* DIAG_GetLogObject(const char16_t* fileName, int flags, const char16_t* mutexName);
// Deletes the three global logs and resets their pointers.
void DIAG_DeInit();
