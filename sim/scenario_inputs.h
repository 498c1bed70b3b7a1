// The hardware inputs of the scenario table: how each is set on and read
// from the shared hardware state, and the names of the ADC channels and
// input pins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/hw_state_layout.h"
#include "sim/scenario_schema.h"

namespace sim {

// The ADC channel a name stands for ("ADC_V_MEAS1", "V_MEAS1" or "5"); -1 none.
int AdcChannel(const std::string& name);
// The bit mask of an ADC channel list ("8, V_MEAS4"); false for an unknown name.
bool AdcChannelMask(const std::string& list, uint32_t* mask, std::string* reason);

namespace inputs {

// A setter gets the state to change, the canonical key, the value text, a uint64_t and the place
// for the reason of a refusal. CheckScenarioValue also runs it on a fresh HwStateData with 0 as
// the uint64_t, just to learn whether the value is acceptable, so a setter must work on a fresh
// state and keep its effects inside the state it is given.
bool SetBatteryVoltage(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetDischarge(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetLithium(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetCharger(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetMainboardTemp(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetRfboardTemp(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetCompassPresent(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetCompassHeading(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetSupply(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
// Serves the Antenna, Cable, AntennaHandle and ExtDevice rows alike, so the key argument is what
// tells the EEPROMs apart.
bool SetAccessory(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetPin(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
// The firmware modules' inputs (sim/module_settings.h), per section.
bool SetModulesInput(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
std::string ShowModulesInput(const HwStateData&, const std::string&, uint64_t);
std::string ShowGpsInput(const HwStateData&, const std::string&, uint64_t);
std::string ShowDirAntennaInput(const HwStateData&, const std::string&, uint64_t);
std::string ShowAccessorySerial(const HwStateData&, const std::string&, uint64_t);
// The Gps rows have no value parser, so the result of this setter alone decides whether a value is
// accepted. The same holds for SetDirAntennaInput and SetAccessorySerial.
bool SetGpsInput(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetDirAntennaInput(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetAccessorySerial(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);
bool SetAdcFail(HwStateData&, const std::string&, const std::string&, uint64_t, std::string*);

// A Show function takes the state as const and stands next to its setter in the table row; the two
// must agree on what a key means.
std::string ShowBatteryVoltage(const HwStateData&, const std::string&, uint64_t);
std::string ShowDischarge(const HwStateData&, const std::string&, uint64_t);
std::string ShowLithium(const HwStateData&, const std::string&, uint64_t);
std::string ShowCharger(const HwStateData&, const std::string&, uint64_t);
std::string ShowMainboardTemp(const HwStateData&, const std::string&, uint64_t);
std::string ShowRfboardTemp(const HwStateData&, const std::string&, uint64_t);
std::string ShowCompassPresent(const HwStateData&, const std::string&, uint64_t);
std::string ShowCompassHeading(const HwStateData&, const std::string&, uint64_t);
std::string ShowSupply(const HwStateData&, const std::string&, uint64_t);
std::string ShowAccessory(const HwStateData&, const std::string&, uint64_t);
std::string ShowPin(const HwStateData&, const std::string&, uint64_t);
std::string ShowAdcFail(const HwStateData&, const std::string&, uint64_t);

// The canonical spelling of a [Supply] key. An empty result means "no such channel" and makes
// FindScenarioKey pass the row over, so an unknown name must not come back unchanged.
std::string SupplyName(const std::string& written);
std::vector<std::string> SupplyNames();
// Does for the PIN row what SupplyName does for CHANNEL, with the same meaning of an empty result.
std::string InputPinName(const std::string& written);
std::vector<std::string> InputPinNames();

}  // namespace inputs
}  // namespace sim
