/*
 * Simulates the FPGA on a shared block that holds a loaded flag, download counters and the
 * parameter registers. The operations lock the state and fetch the block through Block, which
 * applies the power-on state at first use. Download sets or clears the loaded flag, and the
 * register bus follows it: while it is clear, writes are dropped and reads give 0 unless a fault
 * holds the register. The recorder address is computed from the time since loading.
 */
#include "sim/rf/fpga_model.h"

#include <cstring>

#include "sim/rf/fpga_bitstream_check.h"
#include "sim/timebase.h"

namespace sim::rf {

struct FpgaModel::Regs {
  uint32_t initialised;  // the power-on state has been applied
  uint32_t loaded;
  uint32_t downloads;
  uint16_t lastStatus;
  uint16_t reserved;
  // Zero point of the recorder address, set whenever a program becomes loaded.
  uint64_t runStartMicros;
  uint32_t reg[kRegisters];
};

namespace {

// The reset values of the design's parameter registers.
struct Default {
  uint32_t reg, value;
};
constexpr Default kDefaults[] = {{0, 0x000FFFFF}, {2, 0},  {4, 8},  {6, 3},      {8, 1024}, {10, 1}, {12, 0},
                                 {16, 1},         {18, 1}, {24, 0}, {26, 65536}, {28, 0},   {34, 4}};

// Registers outside the table keep their values, so Download clears the array before it calls
// this, while the falling edge of register 62 leaves them alone.
void LoadDefaults(uint32_t* reg) {
  for (const Default& d : kDefaults) reg[d.reg] = d.value;
}

void InitFpgaRegs(uint8_t* data, size_t size) {
  std::memset(data, 0, size);
}

}  // namespace

FpgaModel::FpgaModel(std::shared_ptr<HardwareState> state, FpgaFaults faults)
    : state_(std::move(state)), faults_(faults) {}

// Call with the state lock held: testing and setting initialised must be one step for all users of
// the block.
SharedBlock FpgaModel::Block() {
  SharedBlock b = state_->Volatile("rf_fpga", sizeof(Regs), InitFpgaRegs);
  if (b.data == nullptr) return b;
  auto* r = reinterpret_cast<Regs*>(b.data);
  if (!r->initialised) {
    r->initialised = 1;
    if (faults_.loadedAtPowerOn) {
      r->loaded = 1;
      r->runStartMicros = NowMicros();
      LoadDefaults(r->reg);
    }
  }
  return b;
}

bool FpgaModel::WriteRegister(uint32_t reg, uint32_t value) {
  if (reg >= kRegisters) return false;
  HardwareState::Lock l(*state_);
  SharedBlock b = Block();
  if (b.data == nullptr) return false;
  auto* r = reinterpret_cast<Regs*>(b.data);
  if (!r->loaded) return true;                // an empty FPGA ignores its register bus
  if (reg == kRecorderRegister) return true;  // read-only
  if (reg == kDefaultsRegister) {
    // Only a 1 followed by a 0 loads the defaults. Register 62 is 0 after a download, so a first
    // write of 0 does nothing.
    const uint32_t before = r->reg[reg] & 1;
    r->reg[reg] = value & 1;
    if (before == 1 && (value & 1) == 0) LoadDefaults(r->reg);
    return true;
  }
  r->reg[reg] = value;
  return true;
}

bool FpgaModel::ReadRegister(uint32_t reg, uint32_t* value) {
  if (reg >= kRegisters) return false;
  HardwareState::Lock l(*state_);
  SharedBlock b = Block();
  if (b.data == nullptr) return false;
  auto* r = reinterpret_cast<Regs*>(b.data);
  // Comes before the loaded test, so a stuck register shows its value even on an empty FPGA.
  if (faults_.stuck.active && faults_.stuck.reg == reg) {
    *value = faults_.stuck.value;
  } else if (!r->loaded) {
    *value = 0;
  } else if (reg == kRecorderRegister) {
    // One step per 10 µs: 1234 µs after loading the address is 123. The 20-bit mask wraps it to 0
    // after 1048576 steps, about 10.5 s.
    const uint64_t steps = faults_.stopped ? 0 : (NowMicros() - r->runStartMicros) / kRecorderMicrosPerStep;
    *value = static_cast<uint32_t>(steps & 0xFFFFF);
  } else {
    *value = r->reg[reg];
  }
  return true;
}

uint16_t FpgaModel::Download(const uint8_t* bitstream, uint32_t length) {
  // Checked before the lock is taken, so a long bitstream does not hold up other users of the
  // state.
  const uint16_t checked = CheckBitstream(bitstream, length);
  // A negative forced status means none; a forced 0 loads a program even from bytes that fail the
  // check.
  const uint16_t status = faults_.forcedStatus >= 0 ? static_cast<uint16_t>(faults_.forcedStatus) : checked;
  HardwareState::Lock l(*state_);
  SharedBlock b = Block();
  // Distinct from the 0, 2 and 3 of CheckBitstream: the block was not available and nothing was
  // recorded.
  if (b.data == nullptr) return 0xFFFF;
  auto* r = reinterpret_cast<Regs*>(b.data);
  ++r->downloads;
  r->lastStatus = status;
  // Configuration starts by clearing the device: a failed one leaves it empty.
  std::memset(r->reg, 0, sizeof r->reg);
  r->loaded = status == 0;
  if (r->loaded) {
    r->runStartMicros = NowMicros();
    LoadDefaults(r->reg);
  }
  return status;
}

bool FpgaModel::ProgramLoaded() {
  HardwareState::Lock l(*state_);
  SharedBlock b = Block();
  return b.data != nullptr && reinterpret_cast<Regs*>(b.data)->loaded != 0;
}

uint32_t FpgaModel::Downloads() {
  HardwareState::Lock l(*state_);
  SharedBlock b = Block();
  return b.data ? reinterpret_cast<Regs*>(b.data)->downloads : 0;
}

uint16_t FpgaModel::LastStatus() {
  HardwareState::Lock l(*state_);
  SharedBlock b = Block();
  return b.data ? reinterpret_cast<Regs*>(b.data)->lastStatus : 0;
}

// Stores directly, even on an empty FPGA and without the edge logic of register 62. ReadRegister
// still gives 0 until a program is loaded, and a download wipes the value.
void FpgaModel::SetRegister(uint32_t reg, uint32_t value) {
  if (reg >= kRegisters) return;
  HardwareState::Lock l(*state_);
  SharedBlock b = Block();
  if (b.data) reinterpret_cast<Regs*>(b.data)->reg[reg] = value;
}

}  // namespace sim::rf
