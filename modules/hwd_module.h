// The hardware-driver module's functions that only the firmware carries:
// audio, firmware update check, operating hours, RF temperature, the
// instrument's compass, the directional antenna handle, the accessory
// checksums and the battery gradient. Reads leave their outputs unchanged
// when they fail.
#pragma once

#include <cstdint>

#include "common/return_code.h"

eReturnCode HWD_AudioInit();
eReturnCode HWD_AudioDeinit();
eReturnCode HWD_CheckFWUpdate();
eReturnCode HWD_Deinit();

// Adds the time switched on since the previous call (on battery too when no
// charger is connected) to the counters kept in the mainboard EEPROM and
// returns both, in seconds. The counters passed in are replaced by the
// EEPROM's when those are larger (they outlive the process).
eReturnCode HWD_RefreshOperationHours(uint32_t* operatingSeconds, uint32_t* onBatterySeconds);

// RF board temperature in °C.
eReturnCode RF_TempGet(float* temperature);
// Heading of the instrument's compass in degrees (0 <= h < 360).
eReturnCode HMC6352_Data(float* heading);

// Directional antenna handle.
struct sCOMPASS_DATA {
  float rfHeading;  // degrees
  float rfPitch;    // degrees
  float rfRoll;     // degrees
};
struct sANT_ID_DATA {
  uint8_t abId[2];
};
struct sBUTTON_DATA {
  uint8_t abData[3];  // [0] number of buttons, [1] button 1, [2] button 2 (non-zero: pressed)
};
eReturnCode ANTHANDLE_GetCompassData(sCOMPASS_DATA* data);
// Either pointer may be null. Button presses are reported once.
eReturnCode ANTHANDLE_GetAntID_ButtonData(sANT_ID_DATA* id, sBUTTON_DATA* buttons);

// Checksums of the accessories' EEPROMs; 0 when nothing answers.
uint32_t NDEV_GetAutoAntennaChecksum();
uint32_t NDEV_GetAutoCableChecksum();
uint32_t NDEV_GetAutoActiveAntennaHandleChecksum();
uint32_t NDEV_GetAutoExtDeviceChecksum();

// Battery voltage gradient over a moving window of the last N voltages (N
// set by ResetAvgGradient, 2-64; 0 takes 8). Each call adds one voltage and
// gives: mean = window mean, gradient = least-squares slope in volts per
// sample, span = newest minus oldest voltage, count = samples in the window.
// True once the window is full. The window is the module's own, so it
// survives the caller clearing its copies between calls.
bool CalcAvgGradient(float voltage, float* mean, float* gradient, float* span, uint32_t* count);
void ResetAvgGradient(uint32_t windowLength);
