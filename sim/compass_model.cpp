// The compass: heading in tenths of a degree after a measure command.
#include <cmath>

#include "sim/register_models.h"

namespace sim {

CompassModel::CompassModel(std::shared_ptr<HardwareState> state) : state_(std::move(state)) {}

bool CompassModel::Acknowledges(uint64_t) {
  HardwareState::Lock l(*state_);
  return state_->Data().compassPresent != 0;
}

bool CompassModel::Write(const uint8_t* data, size_t length) {
  if (length == 0) return true;
  if (data[0] != 'A') return true;  // other commands (calibration, sleep) change nothing here
  float deg;
  {
    HardwareState::Lock l(*state_);
    deg = state_->Data().compassHeadingDeg;
  }
  deg = std::fmod(deg, 360.0f);
  if (deg < 0) deg += 360.0f;
  std::lock_guard lock(mutex_);
  heading_ = static_cast<uint16_t>(std::lround(deg * 10.0f) % 3600);
  return true;
}

bool CompassModel::Read(uint8_t* data, size_t length) {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < length; ++i)
    data[i] = i % 2 == 0 ? static_cast<uint8_t>(heading_ >> 8) : static_cast<uint8_t>(heading_ & 0xFF);
  return true;
}

}  // namespace sim
