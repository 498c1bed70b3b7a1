// The 8-bit I/O expander.
#include "sim/register_models.h"

namespace sim {

// The shared block is used as raw bytes in this layout: byte 0 is the pointer and register r sits
// at byte 1 + r. InitRegs and the methods below depend on it.
struct IoExpanderModel::Regs {
  uint8_t pointer;
  uint8_t reg[4];  // input (unused: computed), output, polarity, configuration
};

namespace {
void InitRegs(uint8_t* data, size_t) {
  data[2] = 0xFF;  // output latch
  data[3] = 0x00;  // no inversion
  data[4] = 0xFF;  // all pins inputs
}
}  // namespace

IoExpanderModel::IoExpanderModel(std::shared_ptr<HardwareState> state, std::string blockName)
    : state_(std::move(state)), block_(std::move(blockName)) {}

// The first byte selects the register and stays in force for later reads. The callback runs after
// the lock is released, with values copied under it, so it may use the hardware state itself.
bool IoExpanderModel::Write(const uint8_t* data, size_t length) {
  if (length == 0) return true;
  uint8_t output = 0, config = 0;
  bool changed = false;
  {
    HardwareState::Lock l(*state_);
    SharedBlock b = state_->Volatile(block_, sizeof(Regs), InitRegs);
    if (!b.data) return false;
    if (data[0] > 3) return false;  // no such command: not acknowledged
    b.data[0] = data[0];
    // The pointer does not advance, so further bytes go to the same register: 01 0F F0 leaves 0xF0
    // in the output latch.
    for (size_t i = 1; i < length; ++i) {
      const uint8_t r = b.data[0];
      if (r != 0) {  // the input port is read-only
        // Only the output latch and the configuration count as a change; a polarity write does not
        // trigger the callback.
        changed |= (r == 1 || r == 3) && b.data[1 + r] != data[i];
        b.data[1 + r] = data[i];
      }
    }
    output = b.data[2];
    config = b.data[4];
  }
  if (changed && onOutputs_) onOutputs_(output, config);
  return true;
}

bool IoExpanderModel::Read(uint8_t* data, size_t length) {
  // Asked before the lock is taken, so the input source may lock the state itself. Without a
  // source all pins read high.
  const uint8_t external = inputs_ ? inputs_() : 0xFF;
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, sizeof(Regs), InitRegs);
  if (!b.data) return false;
  const uint8_t r = b.data[0];
  if (failInputReads_ && r == 0) return false;
  for (size_t i = 0; i < length; ++i) {
    if (r == 0) {
      const uint8_t config = b.data[4];
      // Input pins show the outside level, output pins the latch. With external 0xA5, config 0xF0
      // and latch 0x03 the levels are 0xA3; polarity 0x01 then makes the result 0xA2.
      const uint8_t levels = static_cast<uint8_t>((external & config) | (b.data[2] & ~config));
      data[i] = static_cast<uint8_t>(levels ^ b.data[3]);
    } else {
      data[i] = b.data[1 + r];
    }
  }
  return true;
}

// Register 0 has no stored value, so the pointer is set to 0 for one Read and then put back. An
// index above 3 gives 0.
uint8_t IoExpanderModel::Register(uint8_t index) {
  if (index == 0) {
    uint8_t v = 0;
    const uint8_t cmd = 0;
    uint8_t saved;
    {
      HardwareState::Lock l(*state_);
      SharedBlock b = state_->Volatile(block_, sizeof(Regs), InitRegs);
      if (!b.data) return 0;
      saved = b.data[0];
      b.data[0] = cmd;
    }
    Read(&v, 1);
    HardwareState::Lock l(*state_);
    state_->Volatile(block_, sizeof(Regs), InitRegs).data[0] = saved;
    return v;
  }
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, sizeof(Regs), InitRegs);
  return (b.data && index <= 3) ? b.data[1 + index] : 0;
}

// Changes the stored byte without calling onOutputs_. The input port and indexes above 3 are
// ignored.
void IoExpanderModel::SetRegister(uint8_t index, uint8_t value) {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, sizeof(Regs), InitRegs);
  if (b.data && index >= 1 && index <= 3) b.data[1 + index] = value;
}

}  // namespace sim
