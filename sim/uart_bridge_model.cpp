// The I2C-to-UART bridge's register file.
#include <cstring>

#include "sim/register_models.h"

namespace sim {
namespace {

constexpr uint8_t kLcr = 3;
constexpr uint8_t kIoControl = 14;
constexpr uint8_t kLcrDivisorLatch = 0x80;
constexpr uint8_t kIoControlReset = 0x08;

// [0] pointer, [1..16] registers, [17] DLL, [18] DLH, [19..22] reset count.
constexpr size_t kSize = 23;

// Also handed to Volatile() as the block's initialiser. It sets only the registers named here, so
// Reset() clears the block before calling it.
void InitRegs(uint8_t* d, size_t) {
  d[1 + kLcr] = 0x1D;  // the part's reset value of LCR
  d[17] = 0;
  d[18] = 0;
}

// Carries the reset count across the clearing of the whole block. The count is copied with memcpy
// because offset 19 need not be aligned for a uint32_t.
void Reset(uint8_t* d) {
  uint32_t resets;
  std::memcpy(&resets, d + 19, 4);
  std::memset(d, 0, kSize);
  InitRegs(d, kSize);
  ++resets;
  std::memcpy(d + 19, &resets, 4);
}

// While the divisor latch bit of LCR is set, registers 0 and 1 stand for DLL and DLH at offsets 17
// and 18; the plain registers behind them keep their values.
uint8_t* Slot(uint8_t* d, uint8_t reg) {
  if ((d[1 + kLcr] & kLcrDivisorLatch) && reg <= 1) return d + 17 + reg;
  return d + 1 + reg;
}

}  // namespace

UartBridgeModel::UartBridgeModel(std::shared_ptr<HardwareState> state, std::string blockName)
    : state_(std::move(state)), block_(std::move(blockName)) {}

bool UartBridgeModel::Write(const uint8_t* data, size_t length) {
  if (length == 0) return true;
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, kSize, InitRegs);
  if (!b.data) return false;
  if (data[0] & 0x87) return false;  // sub-address bits the part does not decode
  // The register number sits in bits 3 to 6: 0x70 selects register 14.
  const uint8_t reg = static_cast<uint8_t>((data[0] >> 3) & 0x0F);
  // Stored in the block because Read() takes its register from here; a write of this one byte just
  // selects it.
  b.data[0] = reg;
  // The pointer does not advance, so further bytes all go to the same register.
  for (size_t i = 1; i < length; ++i) {
    if (reg == kIoControl && (data[i] & kIoControlReset)) {
      // The part resets at once and never acknowledges the byte that did it.
      Reset(b.data);
      return false;
    }
    *Slot(b.data, reg) = data[i];
  }
  return true;
}

bool UartBridgeModel::Read(uint8_t* data, size_t length) {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, kSize, InitRegs);
  if (!b.data) return false;
  for (size_t i = 0; i < length; ++i) data[i] = *Slot(b.data, b.data[0]);
  return true;
}

// Reads the plain register whatever the latch bit says, unlike Read().
uint8_t UartBridgeModel::Register(uint8_t index) {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, kSize, InitRegs);
  return (b.data && index < 16) ? b.data[1 + index] : 0;
}

uint16_t UartBridgeModel::Divisor() {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, kSize, InitRegs);
  // DLH is the high byte: DLL 0x0C and DLH 0x01 give 268.
  return b.data ? static_cast<uint16_t>(b.data[17] | (b.data[18] << 8)) : 0;
}

uint32_t UartBridgeModel::Resets() {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, kSize, InitRegs);
  uint32_t r = 0;
  if (b.data) std::memcpy(&r, b.data + 19, 4);
  return r;
}

}  // namespace sim
