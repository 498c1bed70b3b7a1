// SPI word transfers with the three fixed bus configurations.
#include "hwdriver/spi.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/devio/devio.h"
#include "platform/devio/spi_requests.h"

namespace spi = plat::devio::spi;

namespace {

// The exchange records hold pointers into configs, tx and rx of this same object, so it must stay
// at one address. The mutex member also keeps it from being copied.
struct SpiState {
  std::mutex mutex;  // one exchange record per configuration: one transfer at a time
  std::unique_ptr<plat::devio::Device> device;
  spi::BusConfig configs[3];
  spi::Exchange exchanges[3];
  uint32_t tx[3] = {0, 0, 0};
  uint32_t rx[3] = {0, 0, 0};
  std::atomic<uint16_t> lastError{0};
};

SpiState& SpiBus() {
  static SpiState s;
  return s;
}

// The caller holds the mutex. The bit count is the word length less one: 23 for the 24-bit words,
// 31 for the 32-bit ones.
void SetUpConfigurations(SpiState& s) {
  static const uint8_t kBitCounts[3] = {23, 23, 31};
  for (int i = 0; i < 3; ++i) {
    spi::BusConfig& c = s.configs[i];
    c = spi::BusConfig{};
    c.chipSelect = 1;
    c.clockHz = 4000000;
    c.bitCount = kBitCounts[i];
    c.param1 = 1;
    c.param2 = 1;
    c.param3 = 0;
    c.param4 = 0;
    c.last = 0;
    spi::Exchange& e = s.exchanges[i];
    e = spi::Exchange{};
    e.wordCount = 1;
    e.config = &c;
    e.tx = &s.tx[i];
    e.rx = &s.rx[i];
  }
}

eReturnCode WriteWith(int config, uint32_t word) {
  SpiState& s = SpiBus();
  std::lock_guard lock(s.mutex);
  if (!s.device) {
    s.lastError = SPI_LASTERR_EXCHANGE;
    return RC_DEVICE;
  }
  s.tx[config] = word;
  const spi::Exchange* record = &s.exchanges[config];
  // The request is the record's address: the channel reads the pointer.
  // NOLINTNEXTLINE(bugprone-sizeof-expression)
  if (!s.device->IoControl(spi::kIoctlExchange, &record, sizeof record, nullptr, 0)) {
    s.lastError = SPI_LASTERR_EXCHANGE;
    return RC_DEVICE;
  }
  return RC_OK;
}

}  // namespace

eReturnCode SPI_Open() {
  SpiState& s = SpiBus();
  std::lock_guard lock(s.mutex);
  SetUpConfigurations(s);
  if (s.device) return RC_OK;
  s.device = plat::devio::Device::Open(u"SPI1:");
  if (!s.device) {
    s.lastError = SPI_LASTERR_OPEN;
    return RC_DEVICE;
  }
  return RC_OK;
}

void SPI_Close() {
  SpiState& s = SpiBus();
  std::lock_guard lock(s.mutex);
  s.device.reset();
  s.lastError = 0;
}

eReturnCode SPI_Write24(uint32_t word) {
  return WriteWith(1, word);
}
eReturnCode SPI_Write32(uint32_t word) {
  return WriteWith(2, word);
}
uint16_t SPI_GetLastError() {
  return SpiBus().lastError.load();
}
