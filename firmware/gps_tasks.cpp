/*
 * InitGps settles at start whether a receiver is present, and GpsTask later refreshes the
 * location; both write the system data under its lock.
 */
#include "firmware/sensor_tasks.h"
#include "modules/gps.h"
#include "modules/rtdb.h"

void InitGps() {
  if (GPS_LogGpsFileCheck(u"GNSS_LOG.txt")) GPS_LogGpsStateSet(true);
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  sys->sGpsLocation.ulStatus = 0;
  sys->bGpsPresent = false;
  bool present = false;
  GPS_DetectPin(&present);
  sys->bGpsPresent = present;
  bool on = false;
  GPS_IsPowerOn(&on);
  // Power is switched only when it disagrees with the detection.
  if (present && !on)
    GPS_PowerOn(true);
  else if (!present && on)
    GPS_PowerOn(false);
  RTDB_UnlockSystemData();
}

void GpsTask() {
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  GPS_GetLocationData(&sys->sGpsLocation, 0);
  RTDB_UnlockSystemData();
}
