// The records of the CPU-module EEPROM: three store checksum records, the
// device identity record and the battery-type record, each identity and
// battery record behind a 32-byte header {valid marker, checksum, length}.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/return_code.h"
#include "hwdriver/device_identity.h"

constexpr uint32_t EEPROM_ADDR_DATALOGGER_CHECKSUM = 0;
constexpr uint32_t EEPROM_ADDR_DEMODWAVE_CHECKSUM = 16;
constexpr uint32_t EEPROM_ADDR_SCREENSHOT_CHECKSUM = 32;
constexpr uint32_t EEPROM_ADDR_IDENTITY_HEADER = 160;
constexpr uint32_t EEPROM_ADDR_IDENTITY = 192;
constexpr uint32_t EEPROM_ADDR_BATTERY_HEADER = 1312;
constexpr uint32_t EEPROM_ADDR_BATTERY_ID = 1344;
constexpr uint32_t EEPROM_BATTERY_ID_CHARS = 31;

struct sEEPROM_RECORD_HEADER {
  uint32_t ulValid;     // 1: the record behind it is valid
  uint32_t ulChecksum;  // CalcChecksum32 of the record
  uint32_t ulLength;    // written, never tested
  uint8_t abReserved[20];
};
static_assert(offsetof(sEEPROM_RECORD_HEADER, ulChecksum) == 4);
static_assert(offsetof(sEEPROM_RECORD_HEADER, ulLength) == 8);
static_assert(sizeof(sEEPROM_RECORD_HEADER) == 32);

struct sSTORE_CHECKSUM {
  uint32_t ulValue;
  uint32_t ulCheck;  // NOT value (0 for the value 0)
};
static_assert(offsetof(sSTORE_CHECKSUM, ulCheck) == 4 && sizeof(sSTORE_CHECKSUM) == 8);

// The record for a value (0 stores {0, 0}, which reads as invalid).
sSTORE_CHECKSUM EEPROM_MakeStoreChecksum(uint32_t value);
bool EEPROM_StoreChecksumValid(const sSTORE_CHECKSUM& r);

// Store checksum operations (Read: 0 and the value, 418 with 0 when the
// record is invalid, or the read failure with 0).
eReturnCode EEPROM_WriteDataloggerChecksum(uint32_t value);
eReturnCode EEPROM_ReadDataloggerChecksum(uint32_t* value);
eReturnCode EEPROM_ClearDataloggerChecksum();
eReturnCode EEPROM_WriteScreenshotChecksum(uint32_t value);
eReturnCode EEPROM_ReadScreenshotChecksum(uint32_t* value);
eReturnCode EEPROM_ClearScreenshotChecksum();
eReturnCode EEPROM_WriteDemodWaveChecksum(uint32_t value);
eReturnCode EEPROM_ReadDemodWaveChecksum(uint32_t* value);
eReturnCode EEPROM_ClearDemodWaveChecksum();

// Reads the identity record (the default identity when the stored one is
// invalid: 414 not marked valid, 418 checksum) and refreshes its derived
// fields; the record is usable whatever the result.
eReturnCode DL_ReadDevConfFromEEprom(sDEVICE_IDENTITY* record);
// Refreshes the derived fields and stores header and record.
eReturnCode DL_WriteDevConfToEEprom(sDEVICE_IDENTITY* record);
// The derived fields: firmware version and date, variant prefix and name
// (variants file, by the product identifier), display name.
void DL_RefreshDerivedIdentity(sDEVICE_IDENTITY* record);
// The default identity (all zero, calibration dates 1.1.0).
void DL_DefaultIdentity(sDEVICE_IDENTITY* record);

// Fills buffer (31 code units) with the battery-type identifier, or its
// default "5108_42_07" (414 not marked valid, 418 checksum). Always terminated.
eReturnCode DL_GetBatteryTypeId(char16_t* buffer);
