// The I2C layer: the three bus channels, their transfers and the device table.
//
// A device is passed by its tsI2C_DEVICES value (bus and 7-bit address). Each
// bus keeps a last-error indicator of the step that failed: 1 open,
// 2 frequency, 4 write, 5 read, 8 write-then-read.
#pragma once

#include <cstdint>

#include "common/return_code.h"

struct tsI2C_DEVICES {
  uint8_t bus;      // 1-3
  uint8_t address;  // 7-bit
};
static_assert(sizeof(tsI2C_DEVICES) == 2);

struct sI2C_DEVICES_DEF {
  tsI2C_DEVICES device;
  uint8_t param1;
  uint8_t param2;
  char16_t name[25];  // up to 24 characters and the terminator
};

constexpr uint16_t I2C_LASTERR_OPEN = 1;
constexpr uint16_t I2C_LASTERR_FREQUENCY = 2;
constexpr uint16_t I2C_LASTERR_WRITE = 4;
constexpr uint16_t I2C_LASTERR_READ = 5;
constexpr uint16_t I2C_LASTERR_WRITEREAD = 8;

constexpr int I2C_DEVICE_COUNT = 11;
extern const sI2C_DEVICES_DEF g_asI2C_DEVICES[I2C_DEVICE_COUNT];
// Named entries of the table.
extern const sI2C_DEVICES_DEF& sMainboardTemp;
extern const sI2C_DEVICES_DEF& sCpuModuleEeprom;
extern const sI2C_DEVICES_DEF& sMainboardEeprom;
extern const sI2C_DEVICES_DEF& sRfBoardEeprom;
extern const sI2C_DEVICES_DEF& sAntennaEeprom;
extern const sI2C_DEVICES_DEF& sCableEeprom;
extern const sI2C_DEVICES_DEF& sAntHandleEeprom;
extern const sI2C_DEVICES_DEF& sExtDeviceEeprom;
extern const sI2C_DEVICES_DEF& sLnbControl;
extern const sI2C_DEVICES_DEF& sI2cBridge;
extern const sI2C_DEVICES_DEF& sCompass;

// Opens "I2Cn:" (n = bus 1-3); an already open bus stays open. 404 for a bus
// out of range, 408 when the channel cannot be opened.
eReturnCode I2C_Init(uint8_t bus);
// Sets the bus frequency in Hz. 408 (last error 2) when not open or refused.
eReturnCode I2C_SetFrequency(uint8_t bus, uint32_t hz);
// Closes the bus channel (tests, shutdown).
void I2C_DeInit(uint8_t bus);

// One transfer request each. The per-packet results (0, or -7 when the
// device did not acknowledge) are stored through the result pointers when
// those are given. 0, 404 (bad bus, null data) or 408 (bus not open, or the
// transfer failed; last error 4, 5 or 8).
eReturnCode I2C_Write(tsI2C_DEVICES device, const uint8_t* data, uint16_t length, int32_t* result);
eReturnCode I2C_Read(tsI2C_DEVICES device, uint8_t* data, uint16_t length, int32_t* result);
eReturnCode I2C_WriteRead(tsI2C_DEVICES device, const uint8_t* writeData, uint16_t writeLength,
                          int32_t* writeResult, uint8_t* readData, uint16_t readLength, int32_t* readResult);

// The bus's last-error indicator (0 for a bus out of range).
uint16_t I2C_GetLastError(uint8_t bus);
