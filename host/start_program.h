// The program the factory start file names, chosen by a scenario:
// [Firmware] program = firmware (\Windows\FirmwareMain.exe, the factory
// file) or standin (\Windows\FirmwareStandIn.exe, the scripted stand-in that
// the other [Firmware] keys drive).
#pragma once

#include <filesystem>
#include <string>

#include "sim/scenario.h"

namespace host {

// Writes DIR/fs/Windows/startup.txt as the instrument's start file for the
// program the scenario names; without the key the file is left as it is (the
// device keeps what a previous run or a user wrote). False and *error when
// the file cannot be written.
bool ApplyStartProgram(const std::filesystem::path& deviceRoot, const sim::Scenario& scenario,
                       std::string* error);

}  // namespace host
