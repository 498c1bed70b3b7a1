// The DS1631-style temperature sensor.
#include <cmath>
#include <cstring>

#include "sim/register_models.h"

namespace sim {

// Copied byte for byte to and from the shared block, so a change of the fields changes the block's
// size and layout.
struct Ds1631Model::Regs {
  uint8_t pointer;
  uint8_t config;
  uint8_t converting;
  uint8_t reserved;
  int16_t temperature;  // 1/256 °C as the part's register holds it
};

namespace {

constexpr uint8_t kCmdReadTemp = 0xAA;
constexpr uint8_t kCmdAccessConfig = 0xAC;
constexpr uint8_t kCmdStartConvert = 0x51;
constexpr uint8_t kCmdStopConvert = 0x22;
constexpr uint8_t kConfigOneShot = 0x01;
constexpr uint8_t kConfigDone = 0x80;

void InitThermometerRegs(uint8_t* data, size_t) {
  Ds1631Model::Regs* r = reinterpret_cast<Ds1631Model::Regs*>(data);
  r->config = 0x8C;                                  // 12-bit, continuous, conversion idle
  r->temperature = static_cast<int16_t>(-60 * 256);  // the part's power-on value
}

// The temperature as the part's register holds it at the configured resolution.
int16_t Quantise(float celsius, uint8_t config) {
  // With config 0x8C this gives 12 bits and drops 4: 25.3 °C becomes 6476, masked to 6464, which
  // is 25.25 °C. At 9 bits the same input drops 7 bits and ends at 25.0 °C.
  const int bits = 9 + ((config >> 2) & 3);  // R1 R0: 9-12 bits
  const int drop = 16 - bits;                // low bits that read as 0
  // The limits keep the scaled value within 16 bits: 125 * 256 is 32000.
  float limited = std::fmax(-55.0f, std::fmin(125.0f, celsius));
  int32_t v = static_cast<int32_t>(std::floor(limited * 256.0f));
  v &= ~((1 << drop) - 1);
  return static_cast<int16_t>(v);
}

}  // namespace

Ds1631Model::Ds1631Model(std::shared_ptr<HardwareState> state, std::string blockName,
                         std::function<float()> temperature)
    : state_(std::move(state)), block_(std::move(blockName)), temperature_(std::move(temperature)) {}

bool Ds1631Model::Write(const uint8_t* data, size_t length) {
  if (length == 0) return true;
  // Held to the end, so the temperature source is also called under this lock.
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, sizeof(Regs), InitThermometerRegs);
  if (!b.data) return false;
  Regs r;
  std::memcpy(&r, b.data, sizeof r);
  switch (data[0]) {
    case kCmdStartConvert:
      r.converting = 1;
      // Conversion time is not modelled: the register follows at once.
      r.temperature = Quantise(temperature_ ? temperature_() : 25.0f, r.config);
      r.config |= kConfigDone;
      // In one-shot mode the register keeps this value until the next start command. Otherwise
      // converting stays set and every Read takes a fresh temperature.
      if (r.config & kConfigOneShot) r.converting = 0;
      break;
    case kCmdStopConvert:
      r.converting = 0;
      break;
    case kCmdAccessConfig:
      r.pointer = kCmdAccessConfig;
      // Only the low four bits can be written: 0x03 on 0x8C gives 0x83. A command without a data
      // byte just selects the configuration for the next Read.
      if (length >= 2) r.config = static_cast<uint8_t>((r.config & 0xF0) | (data[1] & 0x0F));
      break;
    case kCmdReadTemp:
      r.pointer = kCmdReadTemp;
      break;
    default:
      std::memcpy(b.data, &r, sizeof r);
      return false;  // not a command of the part: data byte not acknowledged
  }
  std::memcpy(b.data, &r, sizeof r);
  return true;
}

bool Ds1631Model::Read(uint8_t* data, size_t length) {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, sizeof(Regs), InitThermometerRegs);
  if (!b.data) return false;
  Regs r;
  std::memcpy(&r, b.data, sizeof r);
  if (r.converting) {
    r.temperature = Quantise(temperature_ ? temperature_() : 25.0f, r.config);
    // Written back, so the register still holds the last reading after a stop command.
    std::memcpy(b.data, &r, sizeof r);
  }
  for (size_t i = 0; i < length; ++i) {
    // Any other pointer, including the 0 of a block where no command has selected a register yet,
    // reads the temperature, high byte first. 25.25 °C arrives as 0x19 0x40, and a longer read
    // repeats the pair.
    if (r.pointer == kCmdAccessConfig) {
      data[i] = r.config;
    } else {
      const uint16_t t = static_cast<uint16_t>(r.temperature);
      data[i] = (i % 2 == 0) ? static_cast<uint8_t>(t >> 8) : static_cast<uint8_t>(t & 0xFF);
    }
  }
  return true;
}

uint8_t Ds1631Model::Configuration() {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, sizeof(Regs), InitThermometerRegs);
  // A missing block gives 0, which no initialised block holds at first, as that starts at 0x8C.
  return b.data ? reinterpret_cast<Regs*>(b.data)->config : 0;
}

bool Ds1631Model::Converting() {
  HardwareState::Lock l(*state_);
  SharedBlock b = state_->Volatile(block_, sizeof(Regs), InitThermometerRegs);
  // False both for an idle part and for a missing block.
  return b.data && reinterpret_cast<Regs*>(b.data)->converting;
}

}  // namespace sim
