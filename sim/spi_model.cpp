// The SPI controller's word log and its sinks.
#include "sim/spi_model.h"

#include "sim/timebase.h"

namespace sim {

void SpiModel::AddSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
}

uint32_t SpiModel::Exchange(uint8_t chipSelect, uint8_t bits, uint32_t word) {
  SpiWord w{NowMicros(), chipSelect, bits, bits >= 32 ? word : (word & ((1u << bits) - 1))};
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(mutex_);
    // Bounded: a long session keeps the most recent words.
    if (words_.size() >= 65536) words_.erase(words_.begin(), words_.begin() + 32768);
    words_.push_back(w);
    sinks = sinks_;
  }
  for (const Sink& s : sinks) s(w);
  return 0;
}

std::vector<SpiWord> SpiModel::Words(int chipSelect) const {
  std::lock_guard lock(mutex_);
  if (chipSelect < 0) return words_;
  std::vector<SpiWord> out;
  for (const SpiWord& w : words_)
    if (w.chipSelect == chipSelect) out.push_back(w);
  return out;
}

void SpiModel::Clear() {
  std::lock_guard lock(mutex_);
  words_.clear();
}

}  // namespace sim
