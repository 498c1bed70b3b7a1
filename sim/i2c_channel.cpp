// "I2C1:"-"I2C3:": frequency and transfer requests onto a simulated bus.
#include <cstring>

#include "platform/devio/i2c_requests.h"
#include "platform/kernel/error.h"
#include "sim/channels.h"
#include "sim/instrument.h"

namespace sim {
namespace {

namespace i2c = plat::devio::i2c;

// Holds the bus by reference. The base class is built first, so inst_ can be used to look the bus
// up even though the pointer argument has been moved from.
class I2cChannel : public InstrumentChannel {
 public:
  I2cChannel(std::shared_ptr<Instrument> inst, int bus)
      : InstrumentChannel(std::move(inst)), bus_(inst_->Bus(bus)) {}

  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void*, uint32_t,
                 uint32_t* returned) override {
    *returned = 0;
    // Scenario changes that have come due take effect before the request, so a transfer meets the
    // hardware as it is now.
    inst_->ApplyDueEvents();
    if (code == i2c::kIoctlSetFrequency) {
      uint32_t hz = 0;
      if (!in || inSize < sizeof hz) return Fail(plat::err::kInvalidParameter);
      // The caller's buffer is untyped and may be unaligned, hence the copy.
      std::memcpy(&hz, in, sizeof hz);
      return bus_.SetFrequency(hz) || Fail(plat::err::kInvalidParameter);
    }
    if (code == i2c::kIoctlTransfer) {
      if (!in || inSize < sizeof(i2c::TransferRequest)) return Fail(plat::err::kInvalidParameter);
      i2c::TransferRequest req;
      std::memcpy(&req, in, sizeof req);
      // Guards the packet array before the bus walks it: null, zero packets or more than
      // kMaxPackets never reach Transfer.
      if (!req.packets || req.packetCount == 0 || req.packetCount > i2c::kMaxPackets)
        return Fail(plat::err::kInvalidParameter);
      // Just the request header was copied; req.packets still points at the caller's array, so the
      // per-packet results land there directly. They tell which packet failed, while the error
      // code here is the same for all bus failures.
      return bus_.Transfer(req.packets, req.packetCount) || Fail(plat::err::kGenFailure);
    }
    return Fail(plat::err::kNotSupported);
  }

 private:
  I2cBus& bus_;
};

}  // namespace

std::unique_ptr<plat::devio::Channel> MakeI2cChannel(std::shared_ptr<Instrument> instrument, int bus) {
  return std::make_unique<I2cChannel>(std::move(instrument), bus);
}

}  // namespace sim
