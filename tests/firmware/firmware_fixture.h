// A factory-fresh device with the virtual instrument in-process, the virtual
// clock (the battery countdown's 31 s and the LED blinking pass at once), the
// libraries initialised as the firmware's entry does, and the module double
// reset. Key events the firmware injects are recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/global_parameters.h"
#include "datalogger/dev_config.h"
#include "datalogger/stores.h"
#include "host/factory_device.h"
#include "hwdriver/battery.h"
#include "hwdriver/ddc.h"
#include "hwdriver/fpga.h"
#include "hwdriver/gpio.h"
#include "hwdriver/hwd_init.h"
#include "hwdriver/i2c.h"
#include "hwdriver/power_adc.h"
#include "hwdriver/rotary_pwm.h"
#include "hwdriver/spi.h"
#include "platform/devio/devio.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "platform/registry/registry.h"
#include "sim/instrument.h"
#include "sim/module_settings.h"
#include "sim/power_switch.h"
#include "sim/scenario.h"
#include "tests/firmware/module_double.h"
#include "tests/support/temp_device_root.h"

class FirmwareTest : public ::testing::Test {
 protected:
  struct Key {
    uint8_t key;
    uint32_t flags;
  };

  void SetUp() override {
    plat::reg::SetDatabasePath(root_ / "registry.sqlite3");
    std::string error;
    ASSERT_TRUE(host::LayOutFactoryDevice(root_, false, &error)) << error;
    module_double::ResetModules();
  }

  void TearDown() override {
    PowerOff();
    COMMON_RestoreParameterDefaults();
    module_double::ResetModules();
  }

  void PowerOff() {
    DL_CloseStores();
    HWD_Close();
    plat::devio::SetBackend(nullptr);
    instrument_.reset();
  }

  // Powers on with the scenario text in force and initialises the libraries
  // as the firmware's entry does before the modules (no logs), the hardware
  // too unless the test leaves that to the entry.
  void PowerOn(const std::string& scenario = "", bool withHardware = true) {
    if (instrument_) PowerOff();
    std::string error;
    const std::filesystem::path file = root_ / "scenario-test.ini";
    std::ofstream(file, std::ios::trunc) << scenario;
    ASSERT_TRUE(sim::PowerOnInstrument(root_, file, &error)) << error;
    instrument_ = sim::Instrument::Create(root_, &error);
    ASSERT_TRUE(instrument_) << error;
    instrument_->SetKeyHook([this](uint8_t key, uint32_t flags) {
      std::lock_guard lock(keysLock_);
      keys_.push_back({key, flags});
    });
    plat::devio::SetBackend(instrument_);
    I2C_Init(2);
    I2C_SetFrequency(2, 100000);
    DL_UpdateDevConfIniFilesToEEprom(false);
    char16_t productId[15] = {};
    DL_GetProductName(productId, 15);
    COMMON_ReadInDeviceGlobalParameters(productId);
    if (withHardware) HWD_Init();
  }

  // Changes an input of the running instrument ("Battery.Voltage", "7.2").
  // As `ulmix hw set` does: the control input's waiter is told.
  void Set(const std::string& key, const std::string& value) {
    {
      sim::HardwareState::Lock lock(instrument_->State());
      std::string error;
      ASSERT_TRUE(sim::ApplySetting(instrument_->State().Data(), {key, value}, 0, &error)) << error;
    }
    sim::TellModulesTheControlChanged();
  }

  std::vector<Key> Keys() {
    std::lock_guard lock(keysLock_);
    return keys_;
  }
  static module_double::ModuleDouble& M() { return module_double::Modules(); }
  static std::vector<std::string> Journal() {
    std::lock_guard lock(module_double::ModulesLock());
    return module_double::Modules().journal;
  }
  static size_t JournalSize() { return Journal().size(); }
  static std::string JournalFrom(size_t from) {
    std::lock_guard lock(module_double::ModulesLock());
    return module_double::Modules().JournalFrom(from);
  }

  // Each test's clock starts later than any before it: the simulated
  // instrument's timeline only moves forward within a process.
  static uint64_t NextStart() {
    static uint64_t next = 1000;
    return next += 100000000;
  }
  plat::VirtualClock clock_{NextStart()};
  plat::ScopedClock scopedClock_{clock_};
  ulmix_test::TempDeviceRoot device_{"ulmix-firmware"};
  const std::filesystem::path root_ = device_.Path();
  std::shared_ptr<sim::Instrument> instrument_;
  std::mutex keysLock_;
  std::vector<Key> keys_;
};
