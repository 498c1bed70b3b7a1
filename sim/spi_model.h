// The SPI controller behind "SPI1:": word exchanges recorded per chip select
// with their width and time. Models of the chips on the bus (the RF board's
// PLLs) subscribe as sinks and decide from their own select lines whether a
// word is theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace sim {

struct SpiWord {
  uint64_t micros;
  uint8_t chipSelect;
  uint8_t bits;  // 24 or 32
  uint32_t word;
};

class SpiModel {
 public:
  using Sink = std::function<void(const SpiWord&)>;
  void AddSink(Sink sink);
  // One word; returns the word clocked in (0: nothing drives MISO).
  uint32_t Exchange(uint8_t chipSelect, uint8_t bits, uint32_t word);
  std::vector<SpiWord> Words(int chipSelect = -1) const;  // -1: all
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Sink> sinks_;
  std::vector<SpiWord> words_;
};

}  // namespace sim
