// The power-management ADC behind "PMI1:": 16 channels of 10 bits against a
// 2.3 V reference. Channel 8 is the main battery through its 5.36 divider,
// channel 11 the lithium backup cell through 2.01 (connected only while the
// "LI_TEST" pin is high); the other channels read the supply voltages of the
// hardware state. A channel can be made to fail.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/hw_state.h"

namespace sim {

constexpr float kBatteryDivider = 5.36f;
constexpr float kLithiumDivider = 2.01f;

class PowerAdcModel {
 public:
  explicit PowerAdcModel(std::shared_ptr<HardwareState> state) : state_(std::move(state)) {}
  // False when the channel is failing or out of range.
  bool Read(uint32_t channel, uint16_t* raw);
  // Volts at the ADC pin of a channel now (before quantisation).
  float PinVolts(uint32_t channel);

 private:
  std::shared_ptr<HardwareState> state_;
};

// The main battery's terminal voltage now (discharge applied). Under Lock.
float BatteryVoltsNow(const HwStateData& d, uint64_t nowMicros);

}  // namespace sim
