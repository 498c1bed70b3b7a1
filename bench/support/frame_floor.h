// The floor a repaint is measured against: every row of a 24-bit frame
// written once by a row copy, the row changed each time so that no copy can
// be skipped. Nothing draws faster than this.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

class FrameFloor {
 public:
  FrameFloor(size_t width, size_t height)
      : height_(height), frame_(width * height * 3), row_(width * 3, 0x66) {}
  void Fill(int round) {
    row_[size_t(round) % row_.size()] = uint8_t(round);
    for (size_t y = 0; y < height_; ++y)
      std::memcpy(frame_.data() + y * row_.size(), row_.data(), row_.size());
    benchmark::DoNotOptimize(frame_.data());
    benchmark::ClobberMemory();
  }

 private:
  size_t height_;
  std::vector<uint8_t> frame_, row_;
};

}  // namespace bench
