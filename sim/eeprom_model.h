// A 4096-byte I2C EEPROM with 2-byte addresses and 32-byte pages, like the
// instrument's parts: a write packet's data wraps within its page, the
// address pointer wraps at the end of the array, and after the stop of a
// write the part does not acknowledge for its write-cycle time (default
// 5 ms), which the driver's acknowledge polling has to wait out. The image
// is a file under DIR/hw/, so every process sees it and it survives power-off.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sim/hw_state.h"
#include "sim/i2c_device.h"

namespace sim {

constexpr size_t kEepromSize = 4096;
constexpr size_t kEepromPageSize = 32;

class EepromModel : public I2cDevice {
 public:
  // imageName: the block name under DIR/hw ("eeprom_cpu" -> eeprom_cpu.bin).
  EepromModel(std::shared_ptr<HardwareState> state, std::string imageName);

  bool Acknowledges(uint64_t atMicros) override;
  bool Write(const uint8_t* data, size_t length) override;
  bool Read(uint8_t* data, size_t length) override;
  void Stop(uint64_t atMicros) override;

  // Present only while present() says so (accessory EEPROMs); default: always.
  void SetPresence(std::function<bool()> present) { present_ = std::move(present); }
  void SetWriteCycleMicros(uint64_t us) { writeCycleMicros_ = us; }
  uint64_t WriteCycleMicros() const { return writeCycleMicros_; }

  // Test back door (no bus traffic, no write cycle).
  void Poke(size_t address, const void* data, size_t length);
  void Peek(size_t address, void* out, size_t length);
  void Fill(uint8_t value);
  uint64_t CompletedWriteCycles() const { return writeCycles_.load(); }

  // Power cuts during page writes (tests): limit is asked at every page write
  // of every EEPROM of the process (ordinal 1, 2, ...) how many of its data
  // bytes reach the array; when fewer than length, those are written and
  // cut() is called, which must not return: the page is left partly written,
  // as the part leaves it when its supply goes during the write cycle.
  using PageWriteLimit = std::function<size_t(uint64_t ordinal, size_t length)>;
  static void SetPageWriteCut(PageWriteLimit limit, std::function<void()> cut);

 private:
  SharedBlock Image();
  std::shared_ptr<HardwareState> state_;
  const std::string imageName_;
  std::function<bool()> present_;
  uint64_t writeCycleMicros_ = 5000;
  // Per-process protocol state of the part (address pointer, a pending page
  // write); the busy time is per process too, since one process's driver
  // polls its own writes.
  std::mutex mutex_;
  uint16_t pointer_ = 0;
  bool writePending_ = false;
  uint64_t busyUntil_ = 0;
  std::atomic<uint64_t> writeCycles_{0};
};

}  // namespace sim
