// Small register-based I2C parts: the DS1631-style temperature sensor, the
// 8-bit I/O expander, the 10-bit DAC, the I2C-to-UART bridge, the compass and
// a plain register device (LNB control). Their registers live in volatile
// blocks under DIR/hw/, so both programs see what the other set and a power
// cycle resets them, as with the real parts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sim/hw_state.h"
#include "sim/i2c_device.h"

namespace sim {

// Temperature sensor: command 0xAC configuration register, 0xAA temperature
// (2 bytes, MSB first, 1/256 °C with the configured resolution), 0x51 start
// and 0x22 stop conversion. Until the first conversion the temperature
// register holds the power-on value -60 °C.
class Ds1631Model : public I2cDevice {
 public:
  // temperature(): the physical temperature in °C (from the hardware state).
  Ds1631Model(std::shared_ptr<HardwareState> state, std::string blockName,
              std::function<float()> temperature);
  bool Write(const uint8_t* data, size_t length) override;
  bool Read(uint8_t* data, size_t length) override;
  // Back door.
  uint8_t Configuration();
  bool Converting();

  struct Regs;  // the register block under DIR/hw/

 private:
  std::shared_ptr<HardwareState> state_;
  std::string block_;
  std::function<float()> temperature_;
};

// I/O expander: 0 input, 1 output, 2 polarity, 3 configuration (1 = input).
// The input port reads the output latch on output pins and the external
// levels (inputs()) on input pins. onOutputs is called after a change of the
// output or configuration register (RF board models use it for chip selects).
class IoExpanderModel : public I2cDevice {
 public:
  IoExpanderModel(std::shared_ptr<HardwareState> state, std::string blockName);
  bool Write(const uint8_t* data, size_t length) override;
  bool Read(uint8_t* data, size_t length) override;
  void SetInputs(std::function<uint8_t()> inputs) { inputs_ = std::move(inputs); }
  void SetOnOutputs(std::function<void(uint8_t output, uint8_t config)> f) { onOutputs_ = std::move(f); }
  // A fault: reading the input port fails (the other registers still answer).
  void FailInputReads(bool fail) { failInputReads_ = fail; }
  // Back door.
  uint8_t Register(uint8_t index);
  void SetRegister(uint8_t index, uint8_t value);

  struct Regs;  // the register block under DIR/hw/

 private:
  std::shared_ptr<HardwareState> state_;
  std::string block_;
  std::function<uint8_t()> inputs_;
  std::function<void(uint8_t, uint8_t)> onOutputs_;
  bool failInputReads_ = false;
};

// DAC: two bytes 0xC0|(v>>6 & 0x0F), (v<<2) set the 10-bit value; one byte
// 0x40|(m<<2) the mode. A read returns the value in the same two-byte form.
class DacModel : public I2cDevice {
 public:
  DacModel(std::shared_ptr<HardwareState> state, std::string blockName);
  bool Write(const uint8_t* data, size_t length) override;
  bool Read(uint8_t* data, size_t length) override;
  uint16_t Value();
  uint8_t Mode();

 private:
  std::shared_ptr<HardwareState> state_;
  std::string block_;
};

// I2C-to-UART bridge: sub-address = register << 3. With LCR bit 7 set
// registers 0 and 1 are the divisor latches. A write of IOControl (14) with
// bit 3 resets the part, which then does not acknowledge that data byte.
class UartBridgeModel : public I2cDevice {
 public:
  UartBridgeModel(std::shared_ptr<HardwareState> state, std::string blockName);
  bool Write(const uint8_t* data, size_t length) override;
  bool Read(uint8_t* data, size_t length) override;
  uint8_t Register(uint8_t index);
  uint16_t Divisor();
  uint32_t Resets();

 private:
  std::shared_ptr<HardwareState> state_;
  std::string block_;
};

// Compass: command 'A' (0x41) measures; a read then gives the heading in
// tenths of a degree, MSB first. Absent when the hardware state says so.
class CompassModel : public I2cDevice {
 public:
  explicit CompassModel(std::shared_ptr<HardwareState> state);
  bool Acknowledges(uint64_t atMicros) override;
  bool Write(const uint8_t* data, size_t length) override;
  bool Read(uint8_t* data, size_t length) override;

 private:
  std::shared_ptr<HardwareState> state_;
  std::mutex mutex_;
  uint16_t heading_ = 0;
};

// A plain device of up to 16 registers: first written byte selects the
// register, further bytes are stored; reads continue from it.
class RegisterDeviceModel : public I2cDevice {
 public:
  RegisterDeviceModel(std::shared_ptr<HardwareState> state, std::string blockName);
  bool Write(const uint8_t* data, size_t length) override;
  bool Read(uint8_t* data, size_t length) override;
  uint8_t Register(uint8_t index);

 private:
  std::shared_ptr<HardwareState> state_;
  std::string block_;
};

}  // namespace sim
