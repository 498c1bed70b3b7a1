// 8-bit I2C I/O expanders (registers 0 input, 1 output, 3 configuration with
// bit = 1 for an input pin).
#pragma once

#include <cstdint>

#include "common/return_code.h"
#include "hwdriver/i2c.h"

// Output register := (o AND NOT mask) OR (value << shift).
eReturnCode IOEXP_OutputSet(tsI2C_DEVICES device, uint8_t mask, uint8_t shift, uint8_t value);
// Configuration := (d AND NOT mask) OR ((NOT value) << shift), 8 bits: the
// bits set in value become outputs.
eReturnCode IOEXP_DirectionSet(tsI2C_DEVICES device, uint8_t mask, uint8_t shift, uint8_t value);
// value := (input AND mask) << shift.
eReturnCode IOEXP_InputGet(tsI2C_DEVICES device, uint8_t mask, uint8_t shift, uint8_t* value);
