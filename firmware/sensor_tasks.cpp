/*
 * Reads the temperature, compass and operating hours and publishes them in the system data.
 * Hardware is read into locals outside the lock, which is held only for the copying. DetectCompass
 * must run before CompassTask, which does nothing unless the compass was found.
 */
#include "firmware/sensor_tasks.h"

#include "modules/hwd_module.h"
#include "modules/rtdb.h"

float CorrectHeading(float raw, double declination) {
  // A raw heading of 2 with a declination of 5 gives -3, which becomes 357. One turn is enough
  // only while the difference lies in [-360, 720).
  double heading = static_cast<double>(raw) - declination;
  if (heading >= 360.0)
    heading -= 360.0;
  else if (heading < 0.0)
    heading += 360.0;
  return static_cast<float>(heading);
}

void RFTemperatureTask() {
  // Whatever the read says: a failed read gives the room temperature.
  float t = 22.0f;
  RF_TempGet(&t);
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  sys->rfRfTemperature = t;
  RTDB_UnlockSystemData();
}

void DetectCompass() {
  float heading = 0.0f;
  const bool found = HMC6352_Data(&heading) == RC_OK;
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  sys->bCompassPresent = found;
  sys->rfCompassHeading = found ? heading : 0.0f;
  RTDB_UnlockSystemData();
}

namespace {

double Declination() {
  const sDEVICE_SETUP* setup = RTDB_GetDeviceSetupPtr();
  RTDB_LockDeviceSetup();
  const double d = setup->rdMagneticDeclination;
  RTDB_UnlockDeviceSetup();
  return d;
}

}  // namespace

void CompassTask() {
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  const bool present = sys->bCompassPresent;
  RTDB_UnlockSystemData();
  if (!present) return;
  float raw = 0.0f;
  // A failed read leaves the last heading in place.
  if (HMC6352_Data(&raw) != RC_OK) return;
  // Declination has released the device setup lock before the system data lock is taken, so the
  // two are not nested here.
  const float heading = CorrectHeading(raw, Declination());
  RTDB_LockSystemData();
  sys->rfCompassHeading = heading;
  RTDB_UnlockSystemData();
}

void OperatingHoursTask() {
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  uint32_t operating = sys->ulOperatingTime;
  uint32_t onBattery = sys->ulOperatingTimeOnBattery;
  RTDB_UnlockSystemData();
  HWD_RefreshOperationHours(&operating, &onBattery);
  RTDB_LockSystemData();
  sys->ulOperatingTime = operating;
  sys->ulOperatingTimeOnBattery = onBattery;
  RTDB_UnlockSystemData();
}
