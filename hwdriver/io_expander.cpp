// 8-bit I/O expander driver (read-modify-write of its registers).
#include "hwdriver/io_expander.h"

#include "hwdriver/i2c_ops.h"

namespace {

constexpr uint8_t kInputPort = 0x00;
constexpr uint8_t kOutputPort = 0x01;
constexpr uint8_t kConfiguration = 0x03;

// Sends the register number and reads one byte back in a single write-then-read request. If it
// fails, the setters return before writing, so the register keeps its bits.
eReturnCode ReadRegister(tsI2C_DEVICES d, uint8_t reg, uint8_t* value) {
  return I2cOpsWriteRead(d, &reg, 1, value, 1);
}
eReturnCode WriteRegister(tsI2C_DEVICES d, uint8_t reg, uint8_t value) {
  const uint8_t msg[2] = {reg, value};
  return I2cOpsWrite(d, msg, 2);
}

}  // namespace

eReturnCode IOEXP_OutputSet(tsI2C_DEVICES device, uint8_t mask, uint8_t shift, uint8_t value) {
  uint8_t o = 0;
  if (ReadRegister(device, kOutputPort, &o) != RC_OK) return RC_DEVICE;
  // The shifted value is not cut to mask, so callers must pass one that fits the field: 63 with
  // mask 0xFC and shift 2 gives 0xFC.
  return WriteRegister(device, kOutputPort, static_cast<uint8_t>((o & ~mask) | (value << shift)));
}

eReturnCode IOEXP_DirectionSet(tsI2C_DEVICES device, uint8_t mask, uint8_t shift, uint8_t value) {
  uint8_t d = 0;
  if (ReadRegister(device, kConfiguration, &d) != RC_OK) return RC_DEVICE;
  // The inverted value also reaches bits outside mask and turns them into inputs: mask and value
  // 0x0F give 0xF0, so pins 0-3 drive and 4-7 read.
  const unsigned inverted = static_cast<unsigned>(static_cast<uint8_t>(~value)) << shift;
  return WriteRegister(device, kConfiguration, static_cast<uint8_t>(((d & ~mask) | inverted) & 0xFF));
}

eReturnCode IOEXP_InputGet(tsI2C_DEVICES device, uint8_t mask, uint8_t shift, uint8_t* value) {
  if (!value) return RC_ARGUMENT;
  uint8_t i = 0;
  if (ReadRegister(device, kInputPort, &i) != RC_OK) return RC_DEVICE;
  *value = static_cast<uint8_t>((i & mask) << shift);
  return RC_OK;
}
