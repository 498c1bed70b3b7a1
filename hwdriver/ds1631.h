// DS1631-style temperature sensors on the I2C buses.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "hwdriver/i2c.h"

constexpr uint8_t DS1631_CMD_START_CONVERT = 0x51;
constexpr uint8_t DS1631_CMD_STOP_CONVERT = 0x22;

// Reads the temperature (°C, limited to -55...125). 408 on a bus failure.
eReturnCode DS1631_TempGet(tsI2C_DEVICES device, float* celsius);
// Sends 0x51 or 0x22; any other command is 404 without bus traffic.
eReturnCode DS1631_Command(tsI2C_DEVICES device, uint8_t command);
// Read-modify-write of the configuration register: (c AND NOT mask) OR value.
eReturnCode DS1631_ConfigSet(tsI2C_DEVICES device, uint8_t mask, uint8_t value);
