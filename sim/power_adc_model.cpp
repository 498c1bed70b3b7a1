// The power-management ADC.
#include "sim/power_adc_model.h"

#include <cmath>

#include "sim/gpio_model.h"
#include "sim/timebase.h"

namespace sim {

float BatteryVoltsNow(const HwStateData& d, uint64_t nowMicros) {
  if (d.chargerConnected || nowMicros <= d.batterySetMicros) return d.batteryVolts;
  const double hours = static_cast<double>(nowMicros - d.batterySetMicros) / 3.6e9;
  const double v = d.batteryVolts - d.dischargeVoltsPerHour * hours;
  return static_cast<float>(v < 0 ? 0 : v);
}

float PowerAdcModel::PinVolts(uint32_t channel) {
  if (channel >= kAdcChannelCount) return 0;
  HardwareState::Lock l(*state_);
  const HwStateData& d = state_->Data();
  if (channel == 8) return BatteryVoltsNow(d, NowMicros()) / kBatteryDivider;
  if (channel == 11) {
    // The cell is switched onto the divider only while "LI_TEST" is high.
    const PinWiring* li = FindPin("LI_TEST");
    const bool testing = (d.gpioOutputs[li->bank] >> li->pin) & 1u;
    return testing ? d.lithiumVolts / kLithiumDivider : 0.0f;
  }
  return d.adcVolts[channel];
}

bool PowerAdcModel::Read(uint32_t channel, uint16_t* raw) {
  if (channel >= kAdcChannelCount) return false;
  {
    // This scope ends before PinVolts, which takes the lock itself.
    HardwareState::Lock l(*state_);
    if (state_->Data().adcFailMask & (1u << channel)) return false;
  }
  // Full scale is 1023 at 2.3 V. A 12 V battery is about 2.239 V at the pin and reads 996; a pin
  // above 2.3 V is clamped to 1023.
  const double counts = std::lround(static_cast<double>(PinVolts(channel)) / 2.3 * 1023.0);
  *raw = static_cast<uint16_t>(counts < 0 ? 0 : counts > 1023 ? 1023 : counts);
  return true;
}

}  // namespace sim
