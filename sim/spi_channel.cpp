// "SPI1:": word exchanges onto the SPI model.
#include <cstring>

#include "platform/devio/spi_requests.h"
#include "platform/kernel/error.h"
#include "sim/channels.h"
#include "sim/instrument.h"

namespace sim {
namespace {

namespace spi = plat::devio::spi;

// Turns an exchange request on the SPI device into single-word calls of the instrument's SPI
// model, after checking the request's record and word width.
class SpiChannel : public InstrumentChannel {
 public:
  using InstrumentChannel::InstrumentChannel;

  // The output buffer is ignored and *returned stays 0; received words go through the record's rx
  // pointer.
  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void*, uint32_t,
                 uint32_t* returned) override {
    *returned = 0;
    if (code != spi::kIoctlExchange) return Fail(plat::err::kNotSupported);
    const spi::Exchange* ex = nullptr;
    // The request is the address of the driver's record (a pointer's size).
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    if (!in || inSize < sizeof ex) return Fail(plat::err::kInvalidParameter);
    // The buffer holds an address, not the record itself, so caller and channel must share an
    // address space.
    std::memcpy(&ex, in, sizeof ex);  // NOLINT(bugprone-sizeof-expression)
    if (!ex || !ex->config || !ex->tx || ex->wordCount == 0) return Fail(plat::err::kInvalidParameter);
    // The field holds the width less one: 23 means 24 bits.
    const unsigned bits = ex->config->bitCount + 1u;
    if (bits < 4 || bits > 32) return Fail(plat::err::kInvalidParameter);
    for (uint32_t i = 0; i < ex->wordCount; ++i) {
      const uint32_t rx =
          inst_->Spi().Exchange(ex->config->chipSelect, static_cast<uint8_t>(bits), ex->tx[i]);
      // A null rx is allowed for callers that only send.
      if (ex->rx) ex->rx[i] = rx;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<plat::devio::Channel> MakeSpiChannel(std::shared_ptr<Instrument> instrument) {
  return std::make_unique<SpiChannel>(std::move(instrument));
}

}  // namespace sim
