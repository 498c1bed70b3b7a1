// The scenario of a virtual instrument (INI syntax, read with the system's
// own reader; every key is documented in docs/scenarios.md): initial inputs
// (battery, charger, temperatures, supplies, accessories), timed changes of
// those inputs, and faults of the device models.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/hw_state_layout.h"

namespace sim {

// One input assignment ("Battery.Voltage" = "7.9"), as the scenario and
// `ulmix hw set` write them.
struct Setting {
  std::string key;  // "Section.Key", case-insensitive
  std::string value;
};

struct TimedChange {
  uint64_t atMs = 0;  // after power-on
  Setting setting;
};

struct I2cFaultSpec {
  int bus = 0;
  uint8_t address = 0;
  bool busError = false;  // else: never acknowledges
};

struct Scenario {
  std::vector<Setting> initial;          // applied at power-on
  std::vector<TimedChange> changes;      // [Timeline] "at_ms = Key=Value"
  std::vector<I2cFaultSpec> i2cFaults;   // [Faults] NoAck / BusError
  std::vector<std::string> erasedEeproms;    // [Faults] EraseEeprom
  std::vector<std::pair<std::string, uint32_t>> corruptedEeproms;  // [Faults] CorruptEeprom name:offset
  uint32_t adcFailMask = 0;              // [Faults] AdcFail
  uint64_t eepromWriteCycleUs = 5000;    // [Faults] EepromWriteCycleMs
  // Sections the virtual instrument leaves to others ([FPGA], [DDC], [RF],
  // [Firmware], ...): section -> key -> value.
  std::map<std::string, std::map<std::string, std::string>> other;
};

// Reads a scenario file (a host path). False (and *error naming the file and
// line) for a file that cannot be read or an entry that cannot be used.
bool LoadScenario(const std::filesystem::path& file, Scenario* out, std::string* error);

// Applies one setting to the hardware state (under Lock). False and *error
// for an unknown key or a bad value. Keys: docs/scenarios.md.
bool ApplySetting(HwStateData& d, const Setting& s, uint64_t nowMicros, std::string* error);
// The keys ApplySetting knows, for `ulmix hw --help`.
std::vector<std::string> SettingKeys();

}  // namespace sim
