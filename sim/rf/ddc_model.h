// The simulated digital down-converter behind "DDC1:".
//
// Registers: 32 unpaged control registers and 256 pages of 256 registers.
// A paged request selects its page (control register 2 is the page
// pointer); an unpaged access to registers 0x10-0x1F goes to the page the
// pointer selects, as the chip's paged window does. Writing 0xFFF0 to
// register 0 is the soft reset that clears everything. Read-only: 0x0F chip
// identifier, 0x0A clock status (bit 0 locked), 0x0B test-mode status.
//
// The clock locks when the clock registers hold the 100 MHz configuration
// (0x08 = 0x0A05, 0x09 with enable bit 15 and multiplier 0x64); the channels'
// clock counters (register 0x1F of pages 0x13, 0x33, 0x53, 0x73) show their
// values only while it is locked. State in a volatile block under DIR/hw/.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/hw_state.h"
#include "sim/rf/rf_scenario.h"

namespace sim::rf {

class DdcModel {
 public:
  static constexpr uint16_t kNoPage = 0xFFFF;
  static constexpr uint16_t kChipId = 0xD101;
  static constexpr uint16_t kClockCounters[4] = {0x64CF, 0x4747, 0x7BD9, 0x4747};

  DdcModel(std::shared_ptr<HardwareState> state, DdcFaults faults);

  bool Init();
  bool Write(uint16_t page, uint16_t reg, uint16_t value);
  bool Read(uint16_t page, uint16_t reg, uint16_t* value);

  // Back door.
  uint16_t Peek(uint16_t page, uint16_t reg);
  bool ClockLocked();
  uint64_t Writes();

 private:
  struct Regs;
  Regs* Block();
  static bool IsLocked(const Regs& r, const DdcFaults& f);
  uint16_t* Cell(Regs& r, uint16_t page, uint16_t reg);

  std::shared_ptr<HardwareState> state_;
  DdcFaults faults_;
};

}  // namespace sim::rf
