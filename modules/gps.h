// The GPS module: receiver detection and power (pins "GPS_DETECT" and
// "GPS_PWR"), start and stop of its reader, chip text, position, and the
// optional GNSS log.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "modules/rtdb_records.h"

eReturnCode GPS_DetectPin(bool* present);
eReturnCode GPS_IsPowerOn(bool* on);
eReturnCode GPS_PowerOn(bool on);
eReturnCode GPS_Start();
eReturnCode GPS_Stop();
eReturnCode GPS_DetectChip(char16_t* text, uint32_t size);
eReturnCode GPS_GetLocationData(sDL_GPS* location, uint32_t flags);
// True when the log file (an instrument file name in the log directory) exists.
bool GPS_LogGpsFileCheck(const char16_t* fileName);
void GPS_LogGpsStateSet(bool on);
void GPS_LogGpsDeinit();
