// The simulated RF board on I2C bus 3: five I/O expanders wired as on the
// board (band switches and attenuator codes, pad relay coil and revision
// nibble, PLL chip selects and lock lines, auxiliary select, locks and
// power), the temperature sensor, the DAC, and the PLLs, which take the SPI
// words while their select line is low and lock from what they were sent.
//
// Lock rules (before scenario overrides): a PLL locks once every register of
// its list has been written and its divider is valid. PLL 1 also needs an LO
// its VCO can reach: revision 0/1 an N of B >= 3 and A <= B; revision 2 and
// later Nint 20-65531, an LO within the 128 VCO bands above 5.36 GHz and the
// VCO band word within one band of the LO. PLL 2 (second conversion) runs
// only while path B's switch is in position 1 (bands 1 and 2); PLL 5 only
// while powered, and forgets its registers when switched off.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/hw_state.h"
#include "sim/register_models.h"
#include "sim/rf/rf_scenario.h"
#include "sim/spi_model.h"

namespace sim::rf {

struct PllWord {
  int pll;  // 1-5
  uint8_t bits;
  uint32_t word;
};

class RfBoardModel {
 public:
  static constexpr uint8_t kPathA = 0x20, kPathB = 0x21, kRelay = 0x22, kSelect = 0x23, kAux = 0x24;

  RfBoardModel(std::shared_ptr<HardwareState> state, RfFaults faults);

  std::shared_ptr<IoExpanderModel> Expander(uint8_t address);  // 0x20-0x24
  std::shared_ptr<Ds1631Model> TempSensor() { return temp_; }
  std::shared_ptr<DacModel> Dac() { return dac_; }
  // Feeds one SPI word to the PLLs whose select line is low.
  void OnSpiWord(const SpiWord& w);

  // Back door.
  uint8_t Revision() const { return faults_.revision; }
  int PllCount() const { return faults_.revision <= 1 ? 4 : 5; }
  bool Locked(int pll);
  uint32_t PllRegister(int pll, int address);
  bool PadInserted();
  uint32_t RelayPulses();
  std::vector<PllWord> Journal();
  void ClearJournal();

 private:
  struct Plls;
  Plls* Block();
  static uint8_t Effective(IoExpanderModel& e);  // pin levels of the outputs (inputs float high)
  bool PllLineLow(int pll);
  bool ComputeLock(int pll);
  uint8_t SelectInputs();
  uint8_t AuxInputs();
  void OnRelay(uint8_t output, uint8_t config);
  void OnAux(uint8_t output, uint8_t config);

  std::shared_ptr<HardwareState> state_;
  RfFaults faults_;
  std::shared_ptr<IoExpanderModel> exp_[5];
  std::shared_ptr<Ds1631Model> temp_;
  std::shared_ptr<DacModel> dac_;
  std::mutex journalMutex_;
  std::vector<PllWord> journal_;
};

}  // namespace sim::rf
