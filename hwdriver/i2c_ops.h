// Shared helpers of the small I2C device drivers: a transfer counts as done
// only when the request succeeded and every packet was acknowledged.
#pragma once

#include "hwdriver/i2c.h"

inline eReturnCode I2cOpsWrite(tsI2C_DEVICES d, const uint8_t* data, uint16_t n) {
  int32_t r = -1;
  return (I2C_Write(d, data, n, &r) == RC_OK && r == 0) ? RC_OK : RC_DEVICE;
}
inline eReturnCode I2cOpsRead(tsI2C_DEVICES d, uint8_t* data, uint16_t n) {
  int32_t r = -1;
  return (I2C_Read(d, data, n, &r) == RC_OK && r == 0) ? RC_OK : RC_DEVICE;
}
inline eReturnCode I2cOpsWriteRead(tsI2C_DEVICES d, const uint8_t* w, uint16_t wn, uint8_t* r, uint16_t rn) {
  int32_t wr = -1, rr = -1;
  return (I2C_WriteRead(d, w, wn, &wr, r, rn, &rr) == RC_OK && wr == 0 && rr == 0) ? RC_OK : RC_DEVICE;
}
