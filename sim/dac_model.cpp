// The 10-bit I2C DAC.
#include "sim/register_models.h"

namespace sim {
namespace {
// [0..1] value (little-endian), [2] mode.
void InitDacRegs(uint8_t*, size_t) {}
}  // namespace

DacModel::DacModel(std::shared_ptr<HardwareState> state, std::string blockName)
    : state_(std::move(state)), block_(std::move(blockName)) {}

// Accepts two sequences, a two-byte value and a one-byte mode; an empty write succeeds and changes
// nothing.
bool DacModel::Write(const uint8_t* data, size_t length) {
  if (length == 0) return true;
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, 3, InitDacRegs);
  if (!b.data) return false;
  if (length == 2 && (data[0] & 0xC0) == 0xC0) {
    // The low four bits of the first byte are the value's top bits, and the second byte's upper
    // six are the rest: 0xC8 0x04 gives 513, stored as 0x01 0x02.
    const uint16_t v = static_cast<uint16_t>(((data[0] & 0x0F) << 6) | (data[1] >> 2));
    b.data[0] = static_cast<uint8_t>(v & 0xFF);
    b.data[1] = static_cast<uint8_t>(v >> 8);
    return true;
  }
  if (length == 1 && (data[0] & 0xC3) == 0x40) {
    // Bits 2-3 carry the mode, so 0x48 sets mode 2.
    b.data[2] = static_cast<uint8_t>((data[0] >> 2) & 3);
    return true;
  }
  return false;  // a byte sequence the part does not know
}

bool DacModel::Read(uint8_t* data, size_t length) {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, 3, InitDacRegs);
  if (!b.data) return false;
  const uint16_t v = static_cast<uint16_t>(b.data[0] | (b.data[1] << 8));
  // Repeats the value in its write format, so 513 reads back as 0xC8 0x04. The mode is not part of
  // it.
  for (size_t i = 0; i < length; ++i)
    data[i] =
        i % 2 == 0 ? static_cast<uint8_t>(0xC0 | ((v >> 6) & 0x0F)) : static_cast<uint8_t>((v << 2) & 0xFF);
  return true;
}

uint16_t DacModel::Value() {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, 3, InitDacRegs);
  // A missing block also reads as 0.
  return b.data ? static_cast<uint16_t>(b.data[0] | (b.data[1] << 8)) : 0;
}

uint8_t DacModel::Mode() {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, 3, InitDacRegs);
  return b.data ? b.data[2] : 0;
}

}  // namespace sim
