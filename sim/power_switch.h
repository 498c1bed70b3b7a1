// Switching the virtual instrument on and off (used by `ulmix run` and
// end-to-end tests): power-on resets the inputs to their defaults, applies a
// scenario's initial settings and its EEPROM faults, keeps the scenario in
// DIR/hw/scenario.ini for the programs' instruments, and starts a new power
// cycle (the parts' registers reset, the EEPROMs keep their contents).
#pragma once

#include <filesystem>
#include <string>

namespace sim {

// scenario: a host path, or empty for none (a previous one is removed).
// False and *error (file:line: what) for a scenario that cannot be used.
bool PowerOnInstrument(const std::filesystem::path& deviceRoot, const std::filesystem::path& scenario,
                       std::string* error);
// True once the power-off key was pressed (or PowerOffInstrument ran).
bool InstrumentIsOff(const std::filesystem::path& deviceRoot);
void PowerOffInstrument(const std::filesystem::path& deviceRoot);

}  // namespace sim
