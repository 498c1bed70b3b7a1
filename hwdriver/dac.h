// The 10-bit I2C DAC.
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "hwdriver/i2c.h"

// Sends 0xC0 OR ((v >> 6) AND 0x0F), (v << 2) AND 0xFF.
eReturnCode DAC_ValueSet(tsI2C_DEVICES device, uint16_t value);
// Sends ((m AND 3) OR 0x10) << 2.
eReturnCode DAC_ModeSet(tsI2C_DEVICES device, uint8_t mode);
