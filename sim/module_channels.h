// The devices of the firmware's modules in the virtual instrument: the
// channels "MOD1:" and "GPS1:", the directional antenna handle on bus 1 and
// the serial-number overlay of the accessory EEPROMs
// (platform/devio/module_requests.h has the requests).
#pragma once

#include <memory>
#include <string>

#include "platform/devio/devio.h"
#include "sim/module_inputs_layout.h"

namespace sim {

class Instrument;

// Called once by the instrument's assembly, after the EEPROMs are attached.
void InstallModuleHardware(Instrument& instrument);

std::unique_ptr<plat::devio::Channel> MakeModuleControlChannel(std::shared_ptr<Instrument> instrument);
std::unique_ptr<plat::devio::Channel> MakeGpsChannel(std::shared_ptr<Instrument> instrument);
// What the receiver sends at nowMicros (with a fix: GGA and RMC; without
// one: empty GGA and RMC; always the chip sentence first).
std::string GpsSentences(const GpsInputs& g, uint64_t nowMicros);

}  // namespace sim
