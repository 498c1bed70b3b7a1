// I2C-to-UART bridge driver; the bridge lock serialises whole operations, so
// a baud-rate change is never interleaved with another register write.
#include "hwdriver/uart_bridge.h"

#include <mutex>

#include "hwdriver/i2c_ops.h"
#include "platform/kernel/sync.h"

namespace {

constexpr uint8_t kLcrDivisorLatch = 0x80;
constexpr uint8_t kIoControlReset = 0x08;

plat::CriticalSection& BridgeLock() {
  static plat::CriticalSection lock;
  return lock;
}

tsI2C_DEVICES Bridge() {
  return sI2cBridge.device;
}

// The caller must hold the bridge lock. The register number moves up three bits to form the
// sub-address: register 3 is sent as 0x18.
eReturnCode WriteLocked(uint8_t reg, uint8_t value) {
  const uint8_t msg[2] = {static_cast<uint8_t>(reg << 3), value};
  const eReturnCode rc = I2cOpsWrite(Bridge(), msg, 2);
  if (reg == BRIDGE_REG_IOCONTROL && (value & kIoControlReset)) return RC_OK;
  return rc;
}

}  // namespace

eReturnCode BRIDGE_RegisterWrite(uint8_t reg, uint8_t value) {
  std::lock_guard lock(BridgeLock());
  return WriteLocked(reg, value);
}

// With the divisor latch bit set, registers 0 and 1 take the low and high divisor bytes; 48 goes
// out as 0x30 and 0x00. Both writes and the restore run even if one fails, because a latch left
// set would send later writes of these registers to the divisor. The earliest failure is returned.
eReturnCode BRIDGE_BaudDivisorSet(uint16_t divisor) {
  std::lock_guard lock(BridgeLock());
  const uint8_t sub = static_cast<uint8_t>(BRIDGE_REG_LCR << 3);
  uint8_t lcr = 0;
  // Sub-address write, then a separate read (not a repeated start).
  eReturnCode rc = I2cOpsWrite(Bridge(), &sub, 1);
  if (rc == RC_OK) rc = I2cOpsRead(Bridge(), &lcr, 1);
  if (rc != RC_OK) return rc;
  rc = WriteLocked(BRIDGE_REG_LCR, static_cast<uint8_t>(lcr | kLcrDivisorLatch));
  if (rc != RC_OK) return rc;
  const eReturnCode low = WriteLocked(0, static_cast<uint8_t>(divisor & 0xFF));
  const eReturnCode high = WriteLocked(1, static_cast<uint8_t>(divisor >> 8));
  const eReturnCode restore = WriteLocked(BRIDGE_REG_LCR, static_cast<uint8_t>(lcr & ~kLcrDivisorLatch));
  if (low != RC_OK) return low;
  if (high != RC_OK) return high;
  return restore;
}

// Each step takes the lock for itself, so the sequence as a whole is not one locked operation.
eReturnCode BRIDGE_Init() {
  BRIDGE_RegisterWrite(BRIDGE_REG_IOCONTROL, kIoControlReset);
  eReturnCode rc = BRIDGE_RegisterWrite(2, 0x01);
  // Must come before the divisor step, which reads this value back, sets the latch (0x83) and
  // restores 0x03.
  if (rc == RC_OK) rc = BRIDGE_RegisterWrite(BRIDGE_REG_LCR, 0x03);
  if (rc == RC_OK) rc = BRIDGE_BaudDivisorSet(48);
  if (rc == RC_OK) rc = BRIDGE_RegisterWrite(10, 0xC0);
  return rc;
}
