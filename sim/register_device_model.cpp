// A plain register device (pointer byte, then data).
#include "sim/register_models.h"

namespace sim {

RegisterDeviceModel::RegisterDeviceModel(std::shared_ptr<HardwareState> state, std::string blockName)
    : state_(std::move(state)), block_(std::move(blockName)) {}

// Byte 0 of the 17-byte block is the register pointer and bytes 1 to 16 are the registers. A
// single-byte write therefore only moves the pointer.
bool RegisterDeviceModel::Write(const uint8_t* data, size_t length) {
  if (length == 0) return true;
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, 17, nullptr);
  if (!b.data) return false;
  b.data[0] = data[0] & 0x0F;
  for (size_t i = 1; i < length; ++i) {
    // The pointer wraps after register 15: writing 0x0F, a, b stores a in register 15 and b in
    // register 0.
    b.data[1 + b.data[0]] = data[i];
    b.data[0] = static_cast<uint8_t>((b.data[0] + 1) & 0x0F);
  }
  return true;
}

// Starts where the last Write or Read left the pointer, and moves it on for the next access.
bool RegisterDeviceModel::Read(uint8_t* data, size_t length) {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, 17, nullptr);
  if (!b.data) return false;
  for (size_t i = 0; i < length; ++i) {
    data[i] = b.data[1 + b.data[0]];
    b.data[0] = static_cast<uint8_t>((b.data[0] + 1) & 0x0F);
  }
  return true;
}

// Leaves the pointer alone; 0 also stands for a bad index or an unavailable block.
uint8_t RegisterDeviceModel::Register(uint8_t index) {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, 17, nullptr);
  return (b.data && index < 16) ? b.data[1 + index] : 0;
}

}  // namespace sim
