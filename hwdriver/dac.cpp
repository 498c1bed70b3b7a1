// 10-bit DAC driver.
#include "hwdriver/dac.h"

#include "hwdriver/i2c_ops.h"

eReturnCode DAC_ValueSet(tsI2C_DEVICES device, uint16_t value) {
  // Bits 9-6 go into the first byte, bits 5-0 into the second, shifted up by two: 0x2AB is sent as
  // 0xCA 0xAC.
  const uint8_t msg[2] = {static_cast<uint8_t>(0xC0 | ((value >> 6) & 0x0F)),
                          static_cast<uint8_t>((value << 2) & 0xFF)};
  return I2cOpsWrite(device, msg, 2);
}

eReturnCode DAC_ModeSet(tsI2C_DEVICES device, uint8_t mode) {
  const uint8_t msg = static_cast<uint8_t>(((mode & 3) | 0x10) << 2);
  return I2cOpsWrite(device, &msg, 1);
}
