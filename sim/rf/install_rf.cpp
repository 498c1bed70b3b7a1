#include "sim/rf/install_rf.h"

#include <map>
#include <mutex>

#include "sim/instrument.h"
#include "sim/rf/rf_channels.h"
#include "sim/rf/rf_scenario.h"

namespace sim {
namespace {

std::mutex g_registryMutex;
// Keyed by the instrument; the entry lives as long as the instrument's SPI
// sink holds the models.
std::map<const Instrument*, std::weak_ptr<rf::RfHardware>> g_registry;

}  // namespace

void InstallRfHardware(Instrument& instrument) {
  const Scenario& scenario = instrument.ScenarioInForce();
  const rf::FpgaFaults fpgaFaults = rf::ReadFpgaFaults(scenario);
  const rf::DdcFaults ddcFaults = rf::ReadDdcFaults(scenario);
  auto hw = std::make_shared<rf::RfHardware>();
  hw->fpga = std::make_shared<rf::FpgaModel>(instrument.SharedState(), fpgaFaults);
  hw->ddc = std::make_shared<rf::DdcModel>(instrument.SharedState(), ddcFaults);
  hw->board = std::make_shared<rf::RfBoardModel>(instrument.SharedState(), rf::ReadRfFaults(scenario));

  // A channel whose driver did not load is simply not there.
  if (!fpgaFaults.missing) {
    instrument.AddChannel(u"FPG1:", [hw] { return rf::MakeFpgaChannel(hw->fpga); });
  }
  if (!ddcFaults.missing) {
    instrument.AddChannel(u"DDC1:", [hw] { return rf::MakeDdcChannel(hw->ddc); });
  }

  I2cBus& bus3 = instrument.Bus(3);
  for (uint8_t a = rf::RfBoardModel::kPathA; a <= rf::RfBoardModel::kAux; ++a) {
    if (a == rf::RfBoardModel::kAux && hw->board->Revision() <= 1) continue;  // not fitted before revision 2
    bus3.Attach(a, hw->board->Expander(a));
  }
  bus3.Attach(0x48, hw->board->TempSensor());
  bus3.Attach(0x10, hw->board->Dac());
  // The sink lives as long as the instrument and keeps the models alive.
  instrument.Spi().AddSink([hw](const SpiWord& w) { hw->board->OnSpiWord(w); });

  std::lock_guard g(g_registryMutex);
  g_registry[&instrument] = hw;
}

namespace rf {

std::shared_ptr<RfHardware> InstalledRfHardware(const Instrument& instrument) {
  std::lock_guard g(g_registryMutex);
  auto it = g_registry.find(&instrument);
  return it == g_registry.end() ? nullptr : it->second.lock();
}

}  // namespace rf
}  // namespace sim
