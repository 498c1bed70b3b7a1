// The GPIO controller behind "GIO1:": three banks of 32 pins. Which pins are
// inputs is the instrument's wiring (the pin table below); input levels come
// from the hardware state (the scenario, `ulmix hw set`), outputs are latched
// there and every change is recorded with its time (LED history, "LC_ENA").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/hw_state.h"

namespace sim {

struct PinWiring {
  const char* name;
  uint8_t bank;  // port - 1
  uint8_t pin;
  bool input;
};
// The instrument's pins, as the system's pin table names them.
const std::vector<PinWiring>& PinTable();
const PinWiring* FindPin(const std::string& name);  // case-insensitive

class GpioModel {
 public:
  explicit GpioModel(std::shared_ptr<HardwareState> state) : state_(std::move(state)) {}
  // Level of a pin: the external level of an input pin, the latch of an output.
  uint32_t Get(uint32_t bank, uint32_t pin);
  // Drives an output (recorded when it changes); false for a bad bank/pin.
  bool Set(uint32_t bank, uint32_t pin, uint32_t value);
  // Back door: the external level of a pin (inputs).
  void SetInput(uint32_t bank, uint32_t pin, bool level);
  // Output changes, oldest first (at most kPinEventCapacity).
  std::vector<PinEvent> History();
  uint32_t initialiseCount() const { return initialised_; }
  void NoteInitialise() { ++initialised_; }

 private:
  std::shared_ptr<HardwareState> state_;
  uint32_t initialised_ = 0;
};

// Applies wiring rules to the input latches that follow other state:
// "PWR_EXT" is 0 while the charger is connected. Call under Lock.
void RefreshDerivedInputs(HwStateData& d);

}  // namespace sim
