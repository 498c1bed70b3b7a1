// The runtime database: its four records and their lock pairs. The pointers
// stay valid for the whole run; each lock pair is a mutual exclusion across
// the threads of the process (recursive for one thread).
#pragma once

#include "modules/rtdb_records.h"

tsSYSTEM_DATA* RTDB_GetSystemDataPtr();
sCommonData* RTDB_GetCommonDataPtr();
sDEVICE_SETUP* RTDB_GetDeviceSetupPtr();
sPRESENTATION_STATUS* RTDB_GetPresentationStatusPtr();

void RTDB_LockSystemData();
void RTDB_UnlockSystemData();
void RTDB_LockCommonData();
void RTDB_UnlockCommonData();
void RTDB_LockDeviceSetup();
void RTDB_UnlockDeviceSetup();

// Scoped forms for module code.
struct RtdbSystemDataLock {
  RtdbSystemDataLock() { RTDB_LockSystemData(); }
  ~RtdbSystemDataLock() { RTDB_UnlockSystemData(); }
  RtdbSystemDataLock(const RtdbSystemDataLock&) = delete;
  RtdbSystemDataLock& operator=(const RtdbSystemDataLock&) = delete;
};
struct RtdbCommonDataLock {
  RtdbCommonDataLock() { RTDB_LockCommonData(); }
  ~RtdbCommonDataLock() { RTDB_UnlockCommonData(); }
  RtdbCommonDataLock(const RtdbCommonDataLock&) = delete;
  RtdbCommonDataLock& operator=(const RtdbCommonDataLock&) = delete;
};
struct RtdbDeviceSetupLock {
  RtdbDeviceSetupLock() { RTDB_LockDeviceSetup(); }
  ~RtdbDeviceSetupLock() { RTDB_UnlockDeviceSetup(); }
  RtdbDeviceSetupLock(const RtdbDeviceSetupLock&) = delete;
  RtdbDeviceSetupLock& operator=(const RtdbDeviceSetupLock&) = delete;
};
