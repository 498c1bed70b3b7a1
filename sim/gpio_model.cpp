// The GPIO controller: wiring, latches and the output history.
#include "sim/gpio_model.h"

#include <strings.h>

#include "sim/timebase.h"

namespace sim {

// Built on first use and never changed, so the pointers FindPin returns into it stay valid.
const std::vector<PinWiring>& PinTable() {
  // Bank = port - 1. "PRB_MUX2" and "PWR_EXT" share port 1 pin 3 in the
  // system's table; the line is wired as the external-power input.
  static const std::vector<PinWiring> table = {
      {"PLL_1_LOCKED", 2, 2, true}, {"LC_ENA", 2, 23, false},   {"GPS_DETECT", 2, 28, true},
      {"GPS_PWR_CTL", 0, 6, false}, {"GPS_PWR", 1, 25, false},  {"PRB_MUX0", 0, 1, false},
      {"PRB_MUX1", 0, 2, false},    {"PRB_CTL0", 1, 24, true},  {"LED_SR", 0, 25, false},
      {"LED_SG", 0, 26, false},     {"ROT_INT", 2, 30, true},   {"ROT_IQUIT", 1, 16, false},
      {"RES_GPIO0", 0, 0, true},    {"RES_GPIO1", 1, 21, true}, {"RES_GPIO2", 1, 26, true},
      {"PWR_HOLD", 2, 27, false},   {"PWR_OFF", 1, 20, true},   {"PWR_EXT", 0, 3, true},
      {"LI_TEST", 2, 31, false},
  };
  return table;
}

const PinWiring* FindPin(const std::string& name) {
  for (const PinWiring& p : PinTable())
    if (::strcasecmp(p.name, name.c_str()) == 0) return &p;
  return nullptr;
}

namespace {
bool IsInput(uint32_t bank, uint32_t pin) {
  for (const PinWiring& p : PinTable())
    if (p.bank == bank && p.pin == pin) return p.input;
  // Unlisted lines (the multi-bit fields ROT_DATA and HW_BITFIELD) are inputs.
  return true;
}
}  // namespace

void RefreshDerivedInputs(HwStateData& d) {
  // Not checked for null, so the table must keep its PWR_EXT row. With bank 0 and pin 3 the mask
  // is 1 << 3 = 8: a connected charger clears bit 3 of gpioInputs[0] and leaves the other pins
  // alone.
  const PinWiring* ext = FindPin("PWR_EXT");
  const uint32_t bit = 1u << ext->pin;
  if (d.chargerConnected)
    d.gpioInputs[ext->bank] &= ~bit;
  else
    d.gpioInputs[ext->bank] |= bit;
}

uint32_t GpioModel::Get(uint32_t bank, uint32_t pin) {
  if (bank >= 3 || pin >= 32) return 0;
  HardwareState::Lock l(*state_);
  HwStateData& d = state_->Data();
  // Derived anew on each read, so a charger change shows here without its writer having to update
  // the pin word.
  RefreshDerivedInputs(d);
  const uint32_t bits = IsInput(bank, pin) ? d.gpioInputs[bank] : d.gpioOutputs[bank];
  return (bits >> pin) & 1u;
}

bool GpioModel::Set(uint32_t bank, uint32_t pin, uint32_t value) {
  if (bank >= 3 || pin >= 32) return false;
  HardwareState::Lock l(*state_);
  HwStateData& d = state_->Data();
  const uint32_t bit = 1u << pin;
  const uint32_t before = d.gpioOutputs[bank];
  if (value)
    d.gpioOutputs[bank] |= bit;
  else
    d.gpioOutputs[bank] &= ~bit;
  // A write that leaves the latch as it was adds no event, except while the history is empty: the
  // very first write is recorded either way.
  if (before != d.gpioOutputs[bank] || d.pinEventCount == 0) {
    // The total runs on while the slot wraps: after 300 events the next goes to slot 300 % 256 =
    // 44 and replaces the oldest.
    PinEvent& e = d.pinEvents[d.pinEventCount % kPinEventCapacity];
    e = PinEvent{};
    e.micros = NowMicros();
    e.bank = static_cast<uint8_t>(bank);
    e.pin = static_cast<uint8_t>(pin);
    e.value = value ? 1 : 0;
    d.pinEventCount++;
  }
  return true;
}

// A level set here for PWR_EXT lasts only until the next Get, which rewrites that bit from the
// charger state.
void GpioModel::SetInput(uint32_t bank, uint32_t pin, bool level) {
  if (bank >= 3 || pin >= 32) return;
  HardwareState::Lock l(*state_);
  uint32_t& w = state_->Data().gpioInputs[bank];
  if (level)
    w |= 1u << pin;
  else
    w &= ~(1u << pin);
}

std::vector<PinEvent> GpioModel::History() {
  HardwareState::Lock l(*state_);
  const HwStateData& d = state_->Data();
  std::vector<PinEvent> out;
  const uint32_t n = d.pinEventCount < kPinEventCapacity ? d.pinEventCount : kPinEventCapacity;
  // With 300 events, n is 256 and i runs from 44 to 299, so slots 44 to 255 are read first and
  // then 0 to 43.
  for (uint32_t i = d.pinEventCount - n; i < d.pinEventCount; ++i)
    out.push_back(d.pinEvents[i % kPinEventCapacity]);
  return out;
}

}  // namespace sim
