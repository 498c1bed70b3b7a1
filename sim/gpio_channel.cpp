// "GIO1:": pin set and get requests onto the GPIO model.
#include <cstring>

#include "platform/devio/gpio_requests.h"
#include "platform/kernel/error.h"
#include "sim/channels.h"
#include "sim/instrument.h"

namespace sim {
namespace {

namespace gpio = plat::devio::gpio;

// Turns I/O control requests into calls on the instrument's GPIO model. The returned byte count
// stays 0 unless a reply was written.
class GpioChannel : public InstrumentChannel {
 public:
  using InstrumentChannel::InstrumentChannel;

  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    *returned = 0;
    // Comes before the request is decoded, so a pin read below already sees the events that have
    // fallen due.
    inst_->ApplyDueEvents();
    if (code == gpio::kIoctlInitialise) {
      // The reply buffer is optional here, but one that is too small is refused before the
      // initialise is counted.
      if (out && outSize < sizeof(gpio::Reply)) return Fail(plat::err::kInsufficientBuffer);
      inst_->Gpio().NoteInitialise();
      if (out) {
        std::memset(out, 0, sizeof(gpio::Reply));
        *returned = sizeof(gpio::Reply);
      }
      return true;
    }
    if (code != gpio::kIoctlSetPin && code != gpio::kIoctlGetPin) return Fail(plat::err::kNotSupported);
    gpio::PinRequest req;
    if (!in || inSize < sizeof req) return Fail(plat::err::kInvalidParameter);
    // The copy avoids reading the fields through a pointer that may not be aligned for them.
    std::memcpy(&req, in, sizeof req);
    if (req.bank >= gpio::kBanks || req.pin >= 32) return Fail(plat::err::kInvalidParameter);
    if (code == gpio::kIoctlSetPin) {
      // Leaves before the model is touched, so a failed write changes neither the latch nor the
      // history.
      if (inst_->PinWriteFails(req.bank, req.pin)) return Fail(plat::err::kGenFailure);
      return inst_->Gpio().Set(req.bank, req.pin, req.value);
    }
    if (!out || outSize < sizeof(gpio::Reply)) return Fail(plat::err::kInsufficientBuffer);
    gpio::Reply reply{};
    reply.level = inst_->Gpio().Get(req.bank, req.pin);
    std::memcpy(out, &reply, sizeof reply);
    *returned = sizeof reply;
    return true;
  }
};

}  // namespace

std::unique_ptr<plat::devio::Channel> MakeGpioChannel(std::shared_ptr<Instrument> instrument) {
  return std::make_unique<GpioChannel>(std::move(instrument));
}

}  // namespace sim
