/*
 * Finds out which accessories were plugged in or removed since the last pass and reports the
 * changes as one block of commands. Each detector compares what the hardware returns now with the
 * identification kept in the common data, stores the new one and answers new, removed or
 * unchanged. AccessoryDetectionTask collects these answers before it sends anything. The
 * directional handle's detector also switches the separate task that polls its buttons and
 * compass, and the checker's tick rate with it.
 */
#include "common/global_parameters.h"
#include "firmware/sensor_tasks.h"
#include "firmware/syschecker.h"
#include "modules/hwd_module.h"
#include "modules/rtdb.h"
#include "modules/rtdb_commands.h"
#include "platform/devio/devio.h"

namespace {

// Press and release are sent as a pair; without the second event the key would count as held down.
void PressKey(uint8_t key) {
  plat::devio::KeyEvent(key, plat::devio::kKeyEventSilent);
  plat::devio::KeyEvent(key, plat::devio::kKeyEventSilent | plat::devio::kKeyEventKeyUp);
}

// Compares the accessory's current checksum with the one last seen and
// remembers the current one.
int CheckChecksum(uint32_t sCommonData::*stored, uint32_t (*current)()) {
  sCommonData* common = RTDB_GetCommonDataPtr();
  RTDB_LockCommonData();
  const uint32_t last = common->*stored;
  // The lock is dropped before current() runs, so other users of the common data do not wait for
  // the checksum to be fetched.
  RTDB_UnlockCommonData();
  const uint32_t now = current();
  if (now == last) return ACCESSORY_UNCHANGED;
  RTDB_LockCommonData();
  common->*stored = now;
  RTDB_UnlockCommonData();
  // A checksum of 0 stands for nothing connected. Going from 0 to 0x12 is new and from 0x12 to 0
  // is removed; a direct swap from 0x12 to 0x34 reports only new, without a removal in between.
  return now != 0 ? ACCESSORY_NEW : ACCESSORY_REMOVED;
}

}  // namespace

int CheckActiveAntennaHandleChecksum() {
  return CheckChecksum(&sCommonData::ulActiveAntennaHandleChecksum, NDEV_GetAutoActiveAntennaHandleChecksum);
}
int CheckAntennaChecksum() {
  return CheckChecksum(&sCommonData::ulAntennaChecksum, NDEV_GetAutoAntennaChecksum);
}
int CheckCableChecksum() {
  return CheckChecksum(&sCommonData::ulCableChecksum, NDEV_GetAutoCableChecksum);
}
int CheckExtDeviceChecksum() {
  return CheckChecksum(&sCommonData::ulExtDeviceChecksum, NDEV_GetAutoExtDeviceChecksum);
}

void AntennaHandleTask() {
  sBUTTON_DATA buttons{};
  if (ANTHANDLE_GetAntID_ButtonData(nullptr, &buttons) == RC_OK) {
    if (buttons.abData[2]) PressKey(ANTHANDLE_KEY_BUTTON2);
    if (buttons.abData[1]) PressKey(ANTHANDLE_KEY_BUTTON1);
  }
  sCOMPASS_DATA c{};
  // After a failed read the last heading, pitch and roll stay in the system data.
  if (ANTHANDLE_GetCompassData(&c) != RC_OK) return;
  const sDEVICE_SETUP* setup = RTDB_GetDeviceSetupPtr();
  RTDB_LockDeviceSetup();
  const double declination = setup->rdMagneticDeclination;
  // The declination is copied out and its lock released before the system data is locked, so the
  // two locks are never nested here.
  RTDB_UnlockDeviceSetup();
  tsSYSTEM_DATA* sys = RTDB_GetSystemDataPtr();
  RTDB_LockSystemData();
  sys->rfAntHandleHeading = CorrectHeading(c.rfHeading, declination);
  sys->arfAntHandleValues[0] = c.rfPitch;
  sys->arfAntHandleValues[1] = c.rfRoll;
  RTDB_UnlockSystemData();
}

// With force, an unchanged handle is also reported as new or removed, and tick rate and handle
// task are set again to match.
int DetectDirAntennaHandle(bool force) {
  // The preset stands for no handle when the read fails and leaves it alone. If 0x12 0x34 was
  // stored, the first failed read differs and reports removed; the next one matches the stored
  // 0xFF 0xFF and reports unchanged.
  sANT_ID_DATA id{{0xFF, 0xFF}};
  const bool read = ANTHANDLE_GetAntID_ButtonData(&id, nullptr) == RC_OK;
  sCommonData* common = RTDB_GetCommonDataPtr();
  RTDB_LockCommonData();
  const bool same = common->abDirAntennaId[0] == id.abId[0] && common->abDirAntennaId[1] == id.abId[1];
  RTDB_UnlockCommonData();
  if (same && !force) return ACCESSORY_UNCHANGED;
  int result = ACCESSORY_REMOVED;
  if (read) {
    SYSCHECKER_RequestTick(SYSCHECKER_TICK_FAST);
    SYSCHECKER_SetAntennaHandleTaskActive(true);
    result = ACCESSORY_NEW;
  } else {
    SYSCHECKER_RequestTick(SYSCHECKER_TICK_SLOW);
    SYSCHECKER_SetAntennaHandleTaskActive(false);
  }
  RTDB_LockCommonData();
  common->abDirAntennaId[0] = id.abId[0];
  common->abDirAntennaId[1] = id.abId[1];
  RTDB_UnlockCommonData();
  return result;
}

void AccessoryDetectionTask() {
  // A disabled detector counts as 0, which the test below takes for unchanged, so
  // ACCESSORY_UNCHANGED has to be 0. Its stored checksum is left as it was.
  const int antenna = g_bANTENNA_DISABLE ? 0 : CheckAntennaChecksum();
  const int cable = g_bCABLE_DISABLE ? 0 : CheckCableChecksum();
  int activeHandle = 0;
  int dirHandle = 0;
  if (!g_bACTIVE_ANTENNA_HANDLE_DISABLE) {
    activeHandle = CheckActiveAntennaHandleChecksum();
    dirHandle = DetectDirAntennaHandle(false);
  }
  const int extDevice = g_bEXT_DEVICE_DISABLE ? 0 : CheckExtDeviceChecksum();
  // The detectors have already stored the new state, so a change found in this pass must be sent
  // now; the next pass will see it as unchanged.
  if (!antenna && !cable && !activeHandle && !dirHandle && !extDevice) return;

  RTDBSend_StartBlock_Cmd();
  if (antenna == ACCESSORY_NEW) RTDBSend_NewAutoAntenna_Cmd();
  if (antenna == ACCESSORY_REMOVED) RTDBSend_NoAutoAntenna_Cmd();
  if (cable == ACCESSORY_NEW) RTDBSend_NewAutoCable_Cmd();
  if (cable == ACCESSORY_REMOVED) RTDBSend_NoAutoCable_Cmd();
  if (dirHandle == ACCESSORY_NEW) RTDBSend_NewDirAntenna_Cmd();
  if (dirHandle == ACCESSORY_REMOVED) RTDBSend_NoAutoAntenna_Cmd();
  if (extDevice == ACCESSORY_NEW) RTDBSend_NewAutoExtDevice_Cmd();
  if (extDevice == ACCESSORY_REMOVED) RTDBSend_NoAutoExtDevice_Cmd();
  if (activeHandle == ACCESSORY_NEW) RTDBSend_NewAutoActiveAntennaHandle_Cmd();
  if (activeHandle == ACCESSORY_REMOVED) RTDBSend_NoAutoActiveAntennaHandle_Cmd();
  RTDBSend_EndBlock_Cmd();
}
