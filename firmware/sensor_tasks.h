// The system checker's sensor, accessory and housekeeping tasks and the
// start-up detections they build on.
#pragma once

#include <cstdint>

// Accessory change results.
constexpr int ACCESSORY_NEW = 1;
constexpr int ACCESSORY_REMOVED = -1;
constexpr int ACCESSORY_UNCHANGED = 0;

// Virtual keys the directional antenna handle's buttons send.
constexpr uint8_t ANTHANDLE_KEY_BUTTON2 = 0x7F;
constexpr uint8_t ANTHANDLE_KEY_BUTTON1 = 0x7E;

// raw - declination, brought back into [0, 360) by one correction.
float CorrectHeading(float raw, double declination);

void RFTemperatureTask();
void DetectCompass();
void CompassTask();

void InitGps();
void GpsTask();

void AntennaHandleTask();
int DetectDirAntennaHandle(bool force);
int CheckActiveAntennaHandleChecksum();
int CheckAntennaChecksum();
int CheckCableChecksum();
int CheckExtDeviceChecksum();
void AccessoryDetectionTask();

void DataLoggerCleanupTask();
void DemodWaveCleanupTask();

void OperatingHoursTask();
