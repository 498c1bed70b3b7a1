// Assembly of the modules' devices into the virtual instrument.
#include "platform/devio/module_requests.h"
#include "sim/accessory_identity_model.h"
#include "sim/dir_antenna_model.h"
#include "sim/instrument.h"
#include "sim/module_channels.h"

namespace sim {

// Needs the buses, the EEPROM models and the shared state in place, which is why Assemble calls it
// last.
void InstallModuleHardware(Instrument& instrument) {
  std::shared_ptr<HardwareState> state = instrument.SharedState();
  instrument.Bus(modreq::kDirAntennaBus)
      .Attach(modreq::kDirAntennaAddress, std::make_shared<DirAntennaModel>(state));
  // The order matters: the position is handed to the model as its accessory number and matches the
  // accessory index in EepromLocation (Antenna 0, Cable 1, AntennaHandle 2, ExtDevice 3).
  const EepromId slots[kAccessorySlots] = {EepromId::Antenna, EepromId::Cable, EepromId::AntennaHandle,
                                           EepromId::ExtDevice};
  for (uint32_t i = 0; i < kAccessorySlots; ++i) {
    const EepromPlace place = EepromLocation(slots[i]);
    // Assemble has already attached the EEPROM at this same address, and a bus keeps one device
    // per address, so the identity model receives that EEPROM as an argument.
    instrument.Bus(place.bus).Attach(
        place.address,
        std::make_shared<AccessoryIdentityModel>(state, instrument.Eeprom(slots[i]), static_cast<int>(i)));
  }
  // A plain pointer, because the instrument stores these factories itself: a shared_ptr in them
  // would keep it alive for good.
  Instrument* self = &instrument;
  instrument.AddChannel(u"MOD1:", [self] { return MakeModuleControlChannel(self->shared_from_this()); });
  instrument.AddChannel(u"GPS1:", [self] { return MakeGpsChannel(self->shared_from_this()); });
}

}  // namespace sim
