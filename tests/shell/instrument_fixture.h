// A factory-fresh device with the virtual instrument installed in-process: a
// temporary device root laid out as the instrument leaves production, the
// virtual clock (the self test's 500 ms battery load and the clean-up's 400 ms
// holds pass at once and can be measured), the libraries initialised as the
// shell's entry does, and a trace log the tests read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/global_parameters.h"
#include "common/paths.h"
#include "datalogger/dev_config.h"
#include "datalogger/stores.h"
#include "diagnostics/diag.h"
#include "diagnostics/diag_testing.h"
#include "diagnostics/log.h"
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
#include "platform/fs/fs.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/device_root.h"
#include "platform/registry/registry.h"
#include "shell/shell_main.h"
#include "sim/instrument.h"
#include "tests/support/temp_device_root.h"

class InstrumentShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::reg::SetDatabasePath(root_ / "registry.sqlite3");
    std::string error;
    ASSERT_TRUE(host::LayOutFactoryDevice(root_, false, &error)) << error;
  }

  void TearDown() override {
    PowerOff();
    // The logs the libraries' start opened go, so the next test's start opens
    // them in its own root.
    pGlobalTraceLog = diagTrace_;
    DIAG_ResetForTesting();
    trace_.reset();
    COMMON_RestoreParameterDefaults();
  }

  // Releases the hardware layer's channels and the instrument, so that the
  // next power-on starts with the drivers closed, as after a power cycle.
  void PowerOff() {
    DL_CloseStores();
    HWD_Close();
    plat::devio::SetBackend(nullptr);
    instrument_.reset();
  }

  // Powers the instrument on with the scenario text (INI) in force and
  // initialises the libraries in the shell's order.
  void PowerOn(const std::string& scenario = "") {
    if (instrument_) PowerOff();
    std::ofstream(root_ / "hw" / "scenario.ini", std::ios::trunc) << scenario;
    std::string error;
    instrument_ = sim::Instrument::Create(root_, &error);
    ASSERT_TRUE(instrument_) << error;
    plat::devio::SetBackend(instrument_);
    SHELL_InitLibraries();
    // The tests read the trace of this test alone.
    if (!trace_) {
      diagTrace_ = pGlobalTraceLog;
      trace_ = std::make_unique<CLog>(u"\\Trace.log", nullptr, LOG_FLAG_RECREATE);
    }
    pGlobalTraceLog = trace_.get();
  }

  // Changes an input of the running instrument ("Battery.Voltage", "7.2").
  void Set(const std::string& key, const std::string& value) {
    sim::HardwareState::Lock lock(instrument_->State());
    std::string error;
    ASSERT_TRUE(sim::ApplySetting(instrument_->State().Data(), {key, value}, 0, &error)) << error;
  }

  // A capacity file with one curve at room temperature and levels 0.2 V
  // apart, so that a voltage in the middle of two levels reads the lower
  // level exactly, whatever the ADC's rounding. Installed under the battery
  // type the factory EEPROM names, and loaded (which also resets the filters).
  void UseSimpleBatteryCurve() {
    std::ofstream(root_ / "fs" / "Windows" / "5108_42_07.bci", std::ios::trunc)
        << "[LowBat]\nStartup=5\nRunning=5\nCleanDatalogger=30\n"
           "[0]\nTemp=25\n100=8.6\n90=8.4\n80=8.2\n70=8.0\n60=7.8\n50=7.6\n"
           "40=7.4\n30=7.2\n20=7.0\n10=6.8\n5=6.6\n0=6.2\n";
    ASSERT_EQ(GetBattIniFile(u"\\Windows\\5108_42_07.bci"), RC_OK);
  }
  // Battery voltages (volts at the pack) that read the given capacity level
  // with the curve above.
  static std::string VoltsFor(int percent) {
    switch (percent) {
      case 5:
        return "6.7";
      case 10:
        return "6.9";
      case 30:
        return "7.3";
      case 40:
        return "7.5";
      default:
        return "8.7";
    }
  }

  std::string Trace() const {
    std::ifstream in(root_ / "fs" / "Trace.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }

  // Each test's clock starts later than any before it: the simulated
  // instrument's timeline only moves forward within a process.
  static uint64_t NextStart() {
    static uint64_t next = 1000;
    return next += 100000000;
  }
  plat::VirtualClock clock_{NextStart()};
  plat::ScopedClock scopedClock_{clock_};
  ulmix_test::TempDeviceRoot device_{"ulmix-shell-hw"};
  const std::filesystem::path root_ = device_.Path();
  CLog* diagTrace_ = nullptr;
  std::shared_ptr<sim::Instrument> instrument_;
  std::unique_ptr<CLog> trace_;
};
