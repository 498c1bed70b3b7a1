// The device settings in force.
#include "modules/dl_module.h"
#include "modules/rtdb.h"

eReturnCode DL_SetDevSettings(const sDEVICE_SETTINGS* settings) {
  if (!settings) return RC_ARGUMENT;
  RtdbSystemDataLock lock;  // recursive: LoadBatteryFile calls this under the lock
  tsSYSTEM_DATA* s = RTDB_GetSystemDataPtr();
  if (&s->sDeviceSettings != settings) s->sDeviceSettings = *settings;
  s->sDeviceSettings.wstrBatteryType[29] = 0;
  return RC_OK;
}
