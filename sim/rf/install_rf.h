// The RF side of the virtual instrument: the FPGA channel "FPG1:", the DDC
// channel "DDC1:" and the RF board's devices on I2C bus 3.
#pragma once

#include <memory>

#include "sim/rf/ddc_model.h"
#include "sim/rf/fpga_model.h"
#include "sim/rf/rf_board_model.h"

namespace sim {

class Instrument;

// Called once by the instrument's assembly, after the buses and the shared
// devices exist. Faults come from the scenario's [FPGA], [DDC] and [RF]
// sections (docs/scenarios.md).
void InstallRfHardware(Instrument& instrument);

namespace rf {

// The models installed into an instrument (tests' back door).
struct RfHardware {
  std::shared_ptr<FpgaModel> fpga;
  std::shared_ptr<DdcModel> ddc;
  std::shared_ptr<RfBoardModel> board;
};
// nullptr when InstallRfHardware has not run for that instrument.
std::shared_ptr<RfHardware> InstalledRfHardware(const Instrument& instrument);

}  // namespace rf
}  // namespace sim
