// The start the power-cut helpers share: the cut armed from the environment,
// the device root, a virtual clock, the virtual instrument behind the device
// channels and the I2C bus of the EEPROMs; then the operation, then the bus
// and the channels released again.
#pragma once

#include <cstdio>
#include <string>

#include "hwdriver/i2c.h"
#include "platform/devio/devio.h"
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "sim/instrument.h"
#include "tests/powercut/harness/cut_harness.h"

namespace powercut {

// main(argc, argv) of a helper "ROOT OPERATION": run(operation) gives the
// exit code; 2 for bad usage, 3 without an instrument, 4 without the bus.
template <class Run>
int HelperMain(int argc, char** argv, Run&& run) {
  if (argc != 3) return 2;
  ArmFromEnvironment();
  plat::SetDeviceRoot(argv[1]);
  plat::VirtualClock clock(5000);
  plat::ScopedClock scoped(clock);
  std::string error;
  auto instrument = sim::Instrument::Create(argv[1], &error);
  if (!instrument) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 3;
  }
  plat::devio::SetBackend(instrument);
  if (I2C_Init(2) != RC_OK) return 4;
  const int rc = run(std::string(argv[2]));
  I2C_DeInit(2);
  plat::devio::SetBackend(nullptr);
  return rc;
}

}  // namespace powercut
