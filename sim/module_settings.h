// Settings of the module inputs (sections Modules, Gps, DirAntenna and the
// accessory serial numbers), as scenario files and `ulmix hw set` give them.
// Keys: docs/scenarios.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/hw_state_layout.h"

namespace sim {

// True when section.key is one of these settings (whatever its value).
bool IsModuleSetting(const std::string& section, const std::string& key);
// Applies one of them; false and *error (without the key) for a bad value.
bool ApplyModuleSetting(HwStateData& d, const std::string& section, const std::string& key,
                        const std::string& value, uint64_t nowMicros, std::string* error);
std::vector<std::string> ModuleSettingKeys();
// Wakes the firmware's measurement control after a change of the control
// input (a setting of section Modules) has been written to the state.
void TellModulesTheControlChanged();
// The value of one of them as `ulmix hw show` prints it (a setting reads
// back as it was given: "2, 3:off" for the errors, "0x0102" for the
// identifier); "" for a key that is not one of them. Press shows the
// presses not yet read.
std::string ShowModuleSetting(const HwStateData& d, const std::string& section, const std::string& key,
                              uint64_t nowMicros);

// The receiver's position at nowMicros (the set position moved by the set
// speeds since it was set).
void GpsPositionAt(const GpsInputs& g, uint64_t nowMicros, double* latitudeDeg, double* longitudeDeg);

}  // namespace sim
