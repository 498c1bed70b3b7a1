// Assembly of the modules' devices into the virtual instrument.
#include "platform/devio/module_requests.h"
#include "sim/accessory_identity_model.h"
#include "sim/board.h"
#include "sim/dir_antenna_model.h"
#include "sim/instrument.h"
#include "sim/module_channels.h"

namespace sim {

// Attaches the module rows of the board table to the instrument's buses and adds two channels. The
// buses and EEPROM models must exist already, because an identity model is built around one of
// those EEPROMs.
void InstallModuleHardware(Instrument& instrument) {
  std::shared_ptr<HardwareState> state = instrument.SharedState();
  for (const BoardDevice& d : Board()) {
    if (d.part != BoardPart::Modules) continue;
    if (d.model == BoardModel::DirAntenna) {
      instrument.Bus(d.bus).Attach(d.address, std::make_shared<DirAntennaModel>(state));
    } else if (d.model == BoardModel::AccessoryIdentity) {
      instrument.Bus(d.bus).Attach(
          d.address, std::make_shared<AccessoryIdentityModel>(
                         state, instrument.Eeprom(static_cast<EepromId>(d.eeprom)), d.accessory));
    }
  }
  // A raw pointer, because a shared one stored in the instrument's own channel table would keep
  // the instrument alive for ever.
  Instrument* self = &instrument;
  instrument.AddChannel(u"MOD1:", [self] { return MakeModuleControlChannel(self->shared_from_this()); });
  instrument.AddChannel(u"GPS1:", [self] { return MakeGpsChannel(self->shared_from_this()); });
}

}  // namespace sim
