// Requests of the power-management interface "PMI1:" (its 16-channel ADC).
#pragma once

#include <cstdint>

namespace plat::devio::pmi {

// Input: u16 channel select code (1 << channel); output: u16 raw value 0-1023.
constexpr uint32_t kIoctlAdcRead = 0x224030;
constexpr uint32_t kAdcChannels = 16;
constexpr uint16_t kAdcMaxRaw = 1023;
constexpr float kAdcReferenceVolts = 2.3f;

}  // namespace plat::devio::pmi
