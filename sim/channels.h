// The channels of the virtual instrument's devices. Each keeps its
// instrument alive while open, so a handle the system still holds stays
// usable when a test installs another backend.
#pragma once

#include <memory>

#include "platform/devio/devio.h"
#include "platform/kernel/error.h"

namespace sim {

class Instrument;

// What every channel of the instrument has: the instrument it serves, and the
// way a failed request is reported to the driver (last error, false).
class InstrumentChannel : public plat::devio::Channel {
 public:
  explicit InstrumentChannel(std::shared_ptr<Instrument> instrument) : inst_(std::move(instrument)) {}

 protected:
  static bool Fail(uint32_t error) {
    plat::SetLastError(error);
    return false;
  }
  std::shared_ptr<Instrument> inst_;
};

std::unique_ptr<plat::devio::Channel> MakeI2cChannel(std::shared_ptr<Instrument> instrument, int bus);
std::unique_ptr<plat::devio::Channel> MakeSpiChannel(std::shared_ptr<Instrument> instrument);
std::unique_ptr<plat::devio::Channel> MakeGpioChannel(std::shared_ptr<Instrument> instrument);
std::unique_ptr<plat::devio::Channel> MakePmiChannel(std::shared_ptr<Instrument> instrument);
std::unique_ptr<plat::devio::Channel> MakeRotaryChannel(std::shared_ptr<Instrument> instrument);
std::unique_ptr<plat::devio::Channel> MakePwmChannel(std::shared_ptr<Instrument> instrument);
std::unique_ptr<plat::devio::Channel> MakeStorageChannel(std::shared_ptr<Instrument> instrument);

}  // namespace sim
