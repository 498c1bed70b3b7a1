// The virtual instrument of the tool's device root, installed as backend
// with the CPU-module bus open (for the commands that read the EEPROM).
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "sim/instrument.h"

namespace ulmix {

// Whether root holds a device (laid out by `ulmix image` or `ulmix run`).
// Commands that work on a device never lay one out themselves: a mistyped
// --root must not turn into a new factory device.
inline bool DeviceExists(const std::string& root, const char* command) {
  std::error_code ec;
  const std::filesystem::path dir(root);
  if (std::filesystem::is_directory(dir / "fs", ec) && std::filesystem::is_directory(dir / "hw", ec))
    return true;
  std::fprintf(stderr, "ulmix %s: no device at %s (lay one out with: ulmix image --root %s)\n", command,
               root.c_str(), root.c_str());
  return false;
}

inline std::shared_ptr<sim::Instrument> InstallInstrument(const std::string& root, const char* command) {
  if (!DeviceExists(root, command)) return nullptr;
  std::string error;
  auto inst = sim::Instrument::Create(root, &error);
  if (!inst) {
    std::fprintf(stderr, "ulmix %s: %s\n", command, error.c_str());
    return nullptr;
  }
  inst->LeaveBusTimeUncounted();
  plat::devio::SetBackend(inst);
  if (I2C_Init(2) != RC_OK || I2C_SetFrequency(2, 100000) != RC_OK) {
    std::fprintf(stderr, "ulmix %s: I2C bus 2 cannot be opened\n", command);
    return nullptr;
  }
  return inst;
}

}  // namespace ulmix
