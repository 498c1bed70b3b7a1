// The DIAG interface and the three global logs.
#include "diagnostics/diag.h"

#include <new>

#include "diagnostics/diag_testing.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/text/text.h"

// Null before DIAG_Init and after DIAG_DeInit. A failed allocation also leaves null, and the
// service log stays null when there is no log directory, so users have to check.
CLog* pGlobalDebugLog = nullptr;
CLog* pGlobalTraceLog = nullptr;
CLog* pGlobalServiceLog = nullptr;
const char16_t DIAG_wstrVersion[] = u"V0.0.1";

namespace {
// Written by the start-up thread before the logs are shared.
bool s_initialised = false;
bool s_logDirAvailable = false;
char16_t s_rootPath[260] = {};
char16_t s_logDirName[260] = {};

// root path + log directory + "\" + fileName; false when it does not fit.
bool LogFilePath(char16_t* out, size_t size, const char16_t* fileName) {
  // Emptied first because the appends continue from the existing text. No separator goes between
  // root and directory name, so one of them must supply it. On false, out may hold part of the
  // path.
  out[0] = 0;
  return plat::AppendBounded(out, size, plat::FieldView(s_rootPath)) &&
         plat::AppendBounded(out, size, plat::FieldView(s_logDirName)) &&
         plat::AppendBounded(out, size, u"\\") && plat::AppendBounded(out, size, fileName ? fileName : u"");
}
}  // namespace

void DIAG_Init(const char16_t* rootPath, const char16_t* logDirName) {
  if (s_initialised) return;
  s_initialised = true;
  plat::CopyBounded(s_rootPath, 260, rootPath ? rootPath : u"");
  // Created without a file path before the directory is tried, so it can serve as the fallback of
  // DIAG_GetLogObject.
  pGlobalDebugLog = new (std::nothrow) CLog(nullptr, u"Global_Debug", LOG_FLAG_TICK | LOG_FLAG_HEX);

  char16_t dir[260];
  plat::CopyBounded(dir, 260, plat::FieldView(s_rootPath));
  plat::AppendBounded(dir, 260, logDirName ? logDirName : u"");
  bool available = plat::fs::CreateDirectory(dir);
  // Fetched at once, because the directory check below may replace the last error.
  const uint32_t error = plat::GetLastError();
  // Creation may fail just because the directory exists from an earlier run, which is still good
  // enough.
  if (!available) available = plat::fs::IsDirectory(dir);
  if (available) {
    plat::CopyBounded(s_logDirName, 260, logDirName ? logDirName : u"");
    char16_t path[260];
    LogFilePath(path, 260, u"Trace.log");
    pGlobalTraceLog = new (std::nothrow) CLog(path, u"Global_Trace", LOG_FLAG_STAMP);
    LogFilePath(path, 260, u"Service.log");
    pGlobalServiceLog = new (std::nothrow) CLog(path, u"GlobalServiceTrace", LOG_FLAG_NO_SIZE_CHECK);
    s_logDirAvailable = true;
  } else {
    pGlobalTraceLog = new (std::nothrow) CLog(nullptr, u"Global_Trace", LOG_FLAG_STAMP);
    if (pGlobalTraceLog)
      pGlobalTraceLog->WriteLine(u"CreateDir: %s; error: %d", static_cast<const char16_t*>(dir), error);
    s_logDirName[0] = 0;
    s_logDirAvailable = false;
  }
}

bool DIAG_GetLogPathFile(char16_t* out, int32_t size, const char16_t* fileName) {
  if (!s_logDirAvailable || !out || size <= 0) return false;
  char16_t path[260];
  // A path that does not fit is refused, not cut: 20 characters need a size of at least 21 for the
  // terminator.
  if (!LogFilePath(path, 260, fileName) || plat::WStrLen(path) >= static_cast<size_t>(size)) return false;
  plat::CopyBounded(out, static_cast<size_t>(size), plat::FieldView(path));
  return true;
}

// Returns either a new log, which is not recorded here and so is the caller's to delete, or the
// shared debug log, which DIAG_DeInit deletes. Compare with pGlobalDebugLog before deleting.
CLog* DIAG_GetLogObject(const char16_t* fileName, int flags, const char16_t* mutexName) {
  if (!s_logDirAvailable) return pGlobalDebugLog;
  char16_t path[260];
  if (!LogFilePath(path, 260, fileName)) return pGlobalDebugLog;
  CLog* log = new (std::nothrow) CLog(path, mutexName, flags);
  plat::Sleep(10);
  return log;
}

// Repeating the call is harmless since the pointers become null. s_initialised stays set, so a
// later DIAG_Init returns at once unless DIAG_ResetForTesting ran.
void DIAG_DeInit() {
  delete pGlobalDebugLog;
  delete pGlobalTraceLog;
  delete pGlobalServiceLog;
  pGlobalDebugLog = pGlobalTraceLog = pGlobalServiceLog = nullptr;
}

void DIAG_ResetForTesting() {
  DIAG_DeInit();
  s_initialised = false;
  s_logDirAvailable = false;
  s_rootPath[0] = 0;
  s_logDirName[0] = 0;
}
