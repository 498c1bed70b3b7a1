// The scenario of a virtual instrument: initial inputs (battery, charger,
// temperatures, supplies, accessories), timed changes of those inputs, and
// faults of the device models. Every section and key is a row of the
// scenario table (sim/scenario_schema.h) and is documented in
// docs/scenarios.md; the file syntax is in sim/scenario_lines.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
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
  std::vector<Setting> initial;                                    // hardware inputs, applied at power-on
  std::vector<TimedChange> changes;                                // [At MS] sections, in time order
  std::vector<I2cFaultSpec> i2cFaults;                             // [Faults] NoAck / BusError
  std::vector<std::string> erasedEeproms;                          // [Faults] EraseEeprom
  std::vector<std::pair<std::string, uint32_t>> corruptedEeproms;  // [Faults] CorruptEeprom name:offset
  uint64_t eepromWriteCycleUs = 5000;                              // [Faults] EepromWriteCycleMs
  std::vector<std::string> failingPinWrites;                       // [Faults] PinWriteFails: output pin names
  // Every other key, checked against its row: section -> key -> value, with
  // the table's spelling of both names.
  std::map<std::string, std::map<std::string, std::string>> other;

  // The checked value of a key that is not a hardware input (names
  // case-insensitive); null when the scenario does not give it.
  const std::string* Value(const std::string& section, const std::string& key) const;
  bool Flag(const std::string& section, const std::string& key) const;  // false when not given
};

// Reads a scenario file (a host path, a regular file of at most 1 MiB; an
// empty one is a valid empty scenario). False and *error for a file that
// cannot be read or any entry that is not in the table or does not parse:
// "FILE:LINE: [Section] Key: reason".
bool LoadScenario(const std::filesystem::path& file, Scenario* out, std::string* error);
// The same for scenario text; `name` stands for the file in messages.
bool ParseScenario(const std::string& text, const std::string& name, Scenario* out, std::string* error);

// Applies one hardware input (under Lock). False and *error for a key that is
// not a hardware input or a bad value.
bool ApplySetting(HwStateData& d, const Setting& s, uint64_t nowMicros, std::string* error);
// The hardware inputs, "Section.Key", for `ulmix hw --help` and `hw show`.
std::vector<std::string> SettingKeys();

}  // namespace sim
