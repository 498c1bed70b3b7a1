// The simulated measurement FPGA behind "FPG1:". It checks a downloaded
// bitstream as the part does (sync word, packets, CRC, start-up; see
// fpga_bitstream_check.h) and answers the download status; while a program
// runs it keeps 64 parameter registers, loads their defaults on the falling
// edge of register 62 and advances the recorder address (register 20) with
// time. Its state lives in a volatile block under DIR/hw/, so the shell and
// the firmware see one FPGA and a power cycle empties it.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/hw_state.h"
#include "sim/rf/rf_scenario.h"

namespace sim::rf {

class FpgaModel {
 public:
  static constexpr uint32_t kRegisters = 64;
  static constexpr uint32_t kRecorderRegister = 20;
  static constexpr uint32_t kDefaultsRegister = 62;
  static constexpr uint32_t kRecorderMicrosPerStep = 10;  // recorder address rate

  FpgaModel(std::shared_ptr<HardwareState> state, FpgaFaults faults);

  // The requests of the channel; false when the request fails.
  bool WriteRegister(uint32_t reg, uint32_t value);
  bool ReadRegister(uint32_t reg, uint32_t* value);
  uint16_t Download(const uint8_t* bitstream, uint32_t length);
  bool ProgramLoaded();

  // Back door.
  uint32_t Downloads();
  uint16_t LastStatus();
  void SetRegister(uint32_t reg, uint32_t value);

 private:
  struct Regs;
  SharedBlock Block();

  std::shared_ptr<HardwareState> state_;
  FpgaFaults faults_;
};

}  // namespace sim::rf
