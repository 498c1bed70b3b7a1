// DS1631-style temperature sensor driver.
#include "hwdriver/ds1631.h"

#include "hwdriver/i2c_ops.h"

namespace {
constexpr uint8_t kReadTemperature = 0xAA;
constexpr uint8_t kAccessConfig = 0xAC;
}  // namespace

eReturnCode DS1631_TempGet(tsI2C_DEVICES device, float* celsius) {
  if (!celsius) return RC_ARGUMENT;
  const uint8_t cmd = kReadTemperature;
  uint8_t t[2] = {0, 0};
  if (I2cOpsWriteRead(device, &cmd, 1, t, 2) != RC_OK) return RC_DEVICE;
  // The high byte comes first and the pair is signed, in steps of 1/256 °C: 0x19 0x80 gives 6528 /
  // 256 = 25.5, and 0xFF 0x80 gives -0.5.
  const int16_t raw = static_cast<int16_t>(static_cast<uint16_t>((t[0] << 8) | t[1]));
  float v = static_cast<float>(raw) / 256.0f;
  if (v < -55.0f) v = -55.0f;
  if (v > 125.0f) v = 125.0f;
  *celsius = v;
  return RC_OK;
}

eReturnCode DS1631_Command(tsI2C_DEVICES device, uint8_t command) {
  if (command != DS1631_CMD_START_CONVERT && command != DS1631_CMD_STOP_CONVERT) return RC_ARGUMENT;
  return I2cOpsWrite(device, &command, 1);
}

eReturnCode DS1631_ConfigSet(tsI2C_DEVICES device, uint8_t mask, uint8_t value) {
  const uint8_t cmd = kAccessConfig;
  uint8_t c = 0;
  if (I2cOpsWriteRead(device, &cmd, 1, &c, 1) != RC_OK) return RC_DEVICE;
  // Bits outside mask keep their state unless value sets them: a register of 0x8C with mask 0x03
  // and value 0x01 becomes 0x8D.
  const uint8_t msg[2] = {kAccessConfig, static_cast<uint8_t>((c & ~mask) | value)};
  return I2cOpsWrite(device, msg, 2);
}
