// The runtime database's records and their locks.
#include "modules/rtdb.h"

#include "platform/kernel/sync.h"

namespace {

struct Database {
  tsSYSTEM_DATA system{};
  sCommonData common{};
  sDEVICE_SETUP setup{};
  sPRESENTATION_STATUS presentation;
  plat::CriticalSection systemLock, commonLock, setupLock;
  Database() { common.abDirAntennaId[0] = common.abDirAntennaId[1] = 0xFF; }
};

// Built on first use, so module code running from static initialisers of
// other files still finds it; never destroyed, as threads may outlive main.
Database& Db() {
  static Database* db = new Database();
  return *db;
}

}  // namespace

tsSYSTEM_DATA* RTDB_GetSystemDataPtr() {
  return &Db().system;
}
sCommonData* RTDB_GetCommonDataPtr() {
  return &Db().common;
}
sDEVICE_SETUP* RTDB_GetDeviceSetupPtr() {
  return &Db().setup;
}
sPRESENTATION_STATUS* RTDB_GetPresentationStatusPtr() {
  return &Db().presentation;
}

void RTDB_LockSystemData() {
  Db().systemLock.Enter();
}
void RTDB_UnlockSystemData() {
  Db().systemLock.Leave();
}
void RTDB_LockCommonData() {
  Db().commonLock.Enter();
}
void RTDB_UnlockCommonData() {
  Db().commonLock.Leave();
}
void RTDB_LockDeviceSetup() {
  Db().setupLock.Enter();
}
void RTDB_UnlockDeviceSetup() {
  Db().setupLock.Leave();
}
