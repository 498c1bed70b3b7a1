// The factory state of the virtual hardware: DIR/hw with the EEPROM images as
// they leave manufacturing. The CPU-module EEPROM carries a valid identity
// record for the default product (the "KMW6" of the image's Variants.ini, with
// the identity of the image's DevConfig.ini) and a valid battery-type record
// "5108_42_07"; its store checksum records are cleared. The other EEPROMs
// are erased (0xFF).
#pragma once

#include <filesystem>
#include <string>

namespace sim {

// Creates DIR/hw when it is missing (or, with force, replaces the EEPROM
// images and resets the state to its power-on defaults). Leaves an existing
// DIR/hw alone without force. False and *error when it cannot be written.
bool LayOutFactoryHardware(const std::filesystem::path& deviceRoot, bool force, std::string* error);

// The factory contents of the CPU-module EEPROM (4096 bytes).
std::string FactoryCpuEepromImage();

}  // namespace sim
