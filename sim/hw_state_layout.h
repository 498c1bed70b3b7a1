// The layout of DIR/hw/state.bin: the virtual instrument's physical inputs
// and outputs that every process of the device root shares (the shell and
// the firmware see the same pins, battery and accessories, and they survive a
// power cycle). Little-endian, fixed offsets; change kHwStateVersion with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/module_inputs_layout.h"

namespace sim {

constexpr uint32_t kHwStateMagic = 0x57484C55;  // "ULHW"
constexpr uint32_t kHwStateVersion = 3;
constexpr uint32_t kPinEventCapacity = 256;
constexpr uint32_t kAccessoryCount = 4;  // antenna, cable, active antenna handle, external device
constexpr uint32_t kAdcChannelCount = 16;

struct PinEvent {
  uint64_t micros;  // sim::NowMicros() when the output changed
  uint8_t bank;     // 0-2
  uint8_t pin;
  uint8_t value;
  uint8_t reserved[5];
};
static_assert(sizeof(PinEvent) == 16);

struct HwStateData {
  uint32_t magic;
  uint32_t version;
  // Power: on after PowerOn, off after the power-off key.
  uint32_t powered;
  uint32_t powerCycles;  // incremented by every power-on; volatile registers reset with it
  uint64_t powerOnMicros;
  uint64_t powerOffMicros;
  // Main battery: terminal volts at batterySetMicros, falling by the
  // discharge rate while no charger is connected.
  float batteryVolts;
  float dischargeVoltsPerHour;
  uint64_t batterySetMicros;
  uint32_t chargerConnected;
  float lithiumVolts;  // backup cell, seen on ADC channel 11 while LI_TEST is high
  float mainboardTempC;
  float rfboardTempC;
  float compassHeadingDeg;
  uint32_t compassPresent;
  // Volts at the ADC pins of the channels not derived from the batteries.
  float adcVolts[kAdcChannelCount];
  uint32_t adcFailMask;  // bit n: reading channel n fails
  uint32_t accessoryPlugged[kAccessoryCount];
  // GPIO: external levels of the input pins and the output latches.
  uint32_t gpioInputs[3];
  uint32_t gpioOutputs[3];
  uint32_t pinEventCount;  // total; the ring holds the last kPinEventCapacity
  uint32_t reserved0;
  PinEvent pinEvents[kPinEventCapacity];
  // Scenario events already applied (bit per event index), so that each
  // timed change happens once, whichever process notices it first.
  uint64_t scenarioApplied[4];
  ModuleInputs modules;
};
static_assert(offsetof(HwStateData, batteryVolts) == 32);
static_assert(offsetof(HwStateData, adcVolts) == 72);
static_assert(offsetof(HwStateData, pinEvents) == 192);
static_assert(offsetof(HwStateData, modules) == 192 + 16 * kPinEventCapacity + 32);
static_assert(sizeof(HwStateData) == 192 + 16 * kPinEventCapacity + 32 + sizeof(ModuleInputs));

}  // namespace sim
