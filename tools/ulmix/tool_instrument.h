// The virtual instrument of the tool's device root, installed as backend
// with the CPU-module bus open (for the commands that read the EEPROM).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "sim/factory_hw.h"
#include "sim/instrument.h"

namespace ulmix {

inline std::shared_ptr<sim::Instrument> InstallInstrument(const std::string& root, const char* command) {
  std::string error;
  if (!sim::LayOutFactoryHardware(root, false, &error)) {
    std::fprintf(stderr, "ulmix %s: %s\n", command, error.c_str());
    return nullptr;
  }
  auto inst = sim::Instrument::Create(root, &error);
  if (!inst) {
    std::fprintf(stderr, "ulmix %s: %s\n", command, error.c_str());
    return nullptr;
  }
  plat::devio::SetBackend(inst);
  if (I2C_Init(2) != RC_OK || I2C_SetFrequency(2, 100000) != RC_OK) {
    std::fprintf(stderr, "ulmix %s: I2C bus 2 cannot be opened\n", command);
    return nullptr;
  }
  return inst;
}

}  // namespace ulmix
