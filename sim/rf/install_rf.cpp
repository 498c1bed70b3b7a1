#include "sim/rf/install_rf.h"

#include <map>
#include <mutex>

#include "sim/board.h"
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

  for (const BoardDevice& d : Board()) {
    if (d.part != BoardPart::RfBoard) continue;
    I2cBus& bus = instrument.Bus(d.bus);
    switch (d.model) {
      case BoardModel::RfExpander:
        if (d.address == rf::RfBoardModel::kAux && hw->board->Revision() <= 1)
          break;  // not fitted before revision 2
        bus.Attach(d.address, hw->board->Expander(d.address));
        break;
      case BoardModel::RfTempSensor:
        bus.Attach(d.address, hw->board->TempSensor());
        break;
      case BoardModel::RfDac:
        bus.Attach(d.address, hw->board->Dac());
        break;
      default:
        break;
    }
  }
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
