// "PMI1:": ADC reads by channel select code.
#include <bit>
#include <cstring>

#include "platform/devio/pmi_requests.h"
#include "platform/kernel/error.h"
#include "sim/channels.h"
#include "sim/instrument.h"

namespace sim {
namespace {

namespace pmi = plat::devio::pmi;

// A stateless adapter: it validates the request, turns the select code into a channel number and
// leaves the conversion to the instrument's ADC model.
class PmiChannel : public InstrumentChannel {
 public:
  using InstrumentChannel::InstrumentChannel;

  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    *returned = 0;
    if (code != pmi::kIoctlAdcRead) return Fail(plat::err::kNotSupported);
    uint16_t select = 0;
    // Only minimum sizes are checked, so larger buffers pass and just their first two bytes are
    // used.
    if (!in || inSize < sizeof select || !out || outSize < 2) return Fail(plat::err::kInvalidParameter);
    std::memcpy(&select, in, sizeof select);
    // Exactly one channel per request.
    if (std::popcount(select) != 1) return Fail(plat::err::kInvalidParameter);
    // Runs before the conversion, so that the sample already reflects whatever these events
    // change.
    inst_->ApplyDueEvents();
    uint16_t raw = 0;
    // The position of the single set bit is the channel: 0x0100 reads channel 8, 0x0800 channel
    // 11.
    if (!inst_->Adc().Read(static_cast<uint32_t>(std::countr_zero(select)), &raw))
      return Fail(plat::err::kGenFailure);
    std::memcpy(out, &raw, sizeof raw);
    *returned = sizeof raw;
    return true;
  }
};

}  // namespace

std::unique_ptr<plat::devio::Channel> MakePmiChannel(std::shared_ptr<Instrument> instrument) {
  return std::make_unique<PmiChannel>(std::move(instrument));
}

}  // namespace sim
