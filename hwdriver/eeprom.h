// Byte access to the 4096-byte I2C EEPROMs: addressed reads and page writes
// with acknowledge polling. No lock: callers must not interleave a page write
// with other traffic to the same EEPROM (the polling would see it).
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "hwdriver/i2c.h"

constexpr uint32_t EEPROM_SIZE = 4096;
constexpr uint32_t EEPROM_PAGE_SIZE = 32;

// 404: empty, out of the array (address 0-4095, end within it) or longer
// than bufferSize; 408: the transfer failed.
eReturnCode EEPROM_Read(const sI2C_DEVICES_DEF* device, uint32_t address, uint32_t length, void* buffer,
                        uint32_t bufferSize);
// 404 as above; 408 a transfer failed (or polling saw another failure than
// no-acknowledge); 406 the part did not come back within 20 ms (tested every
// 100 polls).
eReturnCode EEPROM_Write(const sI2C_DEVICES_DEF* device, uint32_t address, const void* data, uint32_t length);

// Polling attempts of the last EEPROM_Write in this thread (measurements).
uint32_t EEPROM_LastWritePolls();
