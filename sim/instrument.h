// The virtual instrument of one device root: the device backend of a
// process. It assembles the channels ("I2C1:"-"I2C3:", "SPI1:", "GIO1:",
// "PMI1:", "PWM1:", "ROT1:", "DSK1:", and through InstallRfHardware "FPG1:",
// "DDC1:"), the device models on the buses and the shared hardware state.
//
// Programs get it from the OS image glue (sim/os); tests create one and
// install it with plat::devio::SetBackend. Two Instruments of one root in
// one process behave like the two programs: they share the hardware state.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/devio/devio.h"
#include "sim/eeprom_model.h"
#include "sim/gpio_model.h"
#include "sim/hw_state.h"
#include "sim/i2c_bus.h"
#include "sim/power_adc_model.h"
#include "sim/register_models.h"
#include "sim/scenario.h"
#include "sim/spi_model.h"

namespace sim {

// The EEPROMs of the instrument and their images under DIR/hw/.
enum class EepromId { CpuModule, Mainboard, RfBoard, Antenna, Cable, AntennaHandle, ExtDevice };
constexpr int kEepromCount = 7;
const char* EepromImageName(EepromId id);  // "eeprom_cpu", ...
struct EepromPlace {
  int bus;
  uint8_t address;
  int accessory;  // index into accessoryPlugged, -1 when always present
};
EepromPlace EepromLocation(EepromId id);

class Instrument : public plat::devio::Backend, public std::enable_shared_from_this<Instrument> {
 public:
  // nullptr (and *error) when the hardware state cannot be opened. The
  // scenario DIR/hw/scenario.ini, when present, sets the faults of this
  // process's models and the timed changes of the inputs.
  static std::shared_ptr<Instrument> Create(const std::filesystem::path& deviceRoot,
                                            std::string* error = nullptr);

  std::unique_ptr<plat::devio::Channel> Open(plat::WStringView name) override;
  void KeyEvent(uint8_t virtualKey, uint32_t flags) override;

  // Adds (or replaces) a channel. The factory runs at every open.
  using ChannelFactory = std::function<std::unique_ptr<plat::devio::Channel>()>;
  void AddChannel(const std::u16string& name, ChannelFactory factory);
  // A channel that is missing from the instrument (its driver failed to load).
  void RemoveChannel(const std::u16string& name);

  I2cBus& Bus(int number);  // 1-3
  // The transfers of a host tool that reads or erases an EEPROM for its user
  // are not the instrument's: they leave the power cycle's bus time
  // (sim/bus_time.h) alone, so that a boot's time still splits into its own
  // waits and its own transfers, and a command that only shows changes nothing.
  void LeaveBusTimeUncounted();
  SpiModel& Spi() { return spi_; }
  GpioModel& Gpio() { return *gpio_; }
  PowerAdcModel& Adc() { return *adc_; }
  HardwareState& State() { return *state_; }
  std::shared_ptr<HardwareState> SharedState() { return state_; }
  const Scenario& ScenarioInForce() const { return scenario_; }
  // [Faults] PinWriteFails: writing this output pin fails.
  bool PinWriteFails(uint32_t bank, uint32_t pin) const {
    return bank < 3 && pin < 32 && (failingPinWrites_[bank] >> pin) & 1u;
  }
  std::shared_ptr<EepromModel> Eeprom(EepromId id) { return eeproms_[static_cast<int>(id)]; }
  std::shared_ptr<Ds1631Model> MainboardTemp() { return mainboardTemp_; }
  std::shared_ptr<UartBridgeModel> Bridge() { return bridge_; }
  // Applies the scenario's timed changes that are due (done on every open
  // and every input read; tests may call it after advancing time).
  void ApplyDueEvents();
  // Instrument ms from now until the next timed change not applied yet (0:
  // due); UINT64_MAX: none.
  uint64_t NextTimedChangeInMs();
  uint32_t RotaryConfiguration() const { return rotaryConfig_.load(); }
  void NoteRotaryConfiguration(uint32_t v) { rotaryConfig_.store(v); }

  // Key events go here (tests); without a hook they reach the foreground
  // window (sim/instrument_keyboard.h).
  void SetKeyHook(std::function<void(uint8_t, uint32_t)> hook);

 private:
  Instrument() = default;
  void Assemble();
  void ApplyDueEventsLocked();

  std::shared_ptr<HardwareState> state_;
  Scenario scenario_;
  uint32_t failingPinWrites_[3] = {};
  std::unique_ptr<I2cBus> buses_[3];
  SpiModel spi_;
  std::unique_ptr<GpioModel> gpio_;
  std::unique_ptr<PowerAdcModel> adc_;
  std::shared_ptr<EepromModel> eeproms_[kEepromCount];
  std::shared_ptr<Ds1631Model> mainboardTemp_;
  std::shared_ptr<UartBridgeModel> bridge_;
  std::mutex mutex_;
  std::map<std::u16string, ChannelFactory> channels_;  // upper-case names
  std::function<void(uint8_t, uint32_t)> keyHook_;
  std::atomic<uint32_t> rotaryConfig_{0};
  bool powerKeyDown_ = false;
  std::atomic<bool> eventsPending_{false};
};

}  // namespace sim
